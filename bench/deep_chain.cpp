// deep-chain: makes a chain of LEVELS nested directories under DIR, each with the same name, a
// file x at the bottom and a byte-identical copy of it, with the same time, in DIR itself.
//
// The paths run far past PATH_MAX, so the chain is made one level at a time with mkdirat and
// openat, holding two descriptors at most.

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::string_view kUsage =
    R"(usage: deep-chain [--name-length N] [--file-size BYTES] LEVELS DIR
Makes DIR (it must not exist) and LEVELS nested directories below it, each named N times the
letter d (default N 1, at most 255), with a file x of BYTES bytes (default 4096) at the bottom and
a copy of x, with the same contents and time, directly in DIR.
)";

struct Options {
    long levels = 0;
    std::size_t nameLength = 1;
    std::size_t fileSize = 4096;
    std::string dir;
};

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

long number(const char* text, long max) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < 1 || v > max) {
        throw std::runtime_error("bad number '" + std::string(text) + "'");
    }
    return v;
}

Options parseArgs(int argc, char** argv) {
    Options o;
    std::vector<const char*> rest;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        if (a == "-h" || a == "--help") {
            std::fputs(kUsage.data(), stdout);
            std::exit(0);
        }
        if (a == "--name-length" && i + 1 < argc) {
            o.nameLength = static_cast<std::size_t>(number(argv[++i], 255));
        } else if (a == "--file-size" && i + 1 < argc) {
            o.fileSize = static_cast<std::size_t>(number(argv[++i], 1L << 30));
        } else if (a.starts_with("--")) {
            throw std::runtime_error("unknown option " + std::string(a));
        } else {
            rest.push_back(argv[i]);
        }
    }
    if (rest.size() != 2) {
        throw std::runtime_error("LEVELS and DIR are needed");
    }
    o.levels = number(rest[0], 10'000'000);
    o.dir = rest[1];
    return o;
}

// Both copies get the same bytes and the same time, so that every mode finds the pair.
void writeX(int dirFd, std::size_t size) {
    int fd = ::openat(dirFd, "x", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        fail("create x");
    }
    std::vector<unsigned char> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<unsigned char>('a' + i % 26);
    }
    if (::write(fd, bytes.data(), size) != static_cast<ssize_t>(size)) {
        fail("write x");
    }
    std::array<timespec, 2> times{timespec{1577836800, 0}, timespec{1577836800, 0}};
    if (::futimens(fd, times.data()) != 0 || ::close(fd) != 0) {
        fail("finish x");
    }
}

// Returns a descriptor of the deepest directory.
int makeChain(int top, long levels, const std::string& name) {
    int fd = ::dup(top);
    for (long level = 1; level <= levels; ++level) {
        if (::mkdirat(fd, name.c_str(), 0755) != 0) {
            fail("create level " + std::to_string(level));
        }
        int child = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (child < 0) {
            fail("open level " + std::to_string(level));
        }
        ::close(fd);
        fd = child;
    }
    return fd;
}

} // namespace

int main(int argc, char** argv) {
    try {
        Options o = parseArgs(argc, argv);
        if (::mkdir(o.dir.c_str(), 0755) != 0) {
            fail("create " + o.dir);
        }
        int top = ::open(o.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (top < 0) {
            fail("open " + o.dir);
        }
        int bottom = makeChain(top, o.levels, std::string(o.nameLength, 'd'));
        writeX(bottom, o.fileSize);
        writeX(top, o.fileSize);
        ::close(bottom);
        ::close(top);
        std::printf("deep-chain: %s: %ld levels of %zu-byte names, x of %zu bytes at the bottom "
                    "and at the top\n",
                    o.dir.c_str(), o.levels, o.nameLength, o.fileSize);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "deep-chain: %s (--help for usage)\n", e.what());
        return 2;
    }
}

// sparse-files: makes two large sparse files that differ in one byte of their last stretch of
// data, and reads the data of files once, holes left out: what comparing them must at least
// read.

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The first argument picks one of two independent jobs. To make files, the sizes are checked and
// one writer runs twice with the same layout, so the two results differ only through its last
// flag. To read them, a single buffer is lent to the reader for each file in turn and the byte
// counts are summed. A failed system call ends the program with status 1, bad arguments with
// status 2.
constexpr const char* kUsage =
    "usage: sparse-files make [--size BYTES] [--stretches N] [--stretch BYTES] DIR\n"
    "       sparse-files read FILE...\n"
    "make: writes DIR/a and DIR/b, each SIZE bytes (default 20 GiB) that hold data in N\n"
    "  stretches (default 16) of STRETCH bytes (default 1 MiB), spread evenly, the last one at\n"
    "  the end; the rest are holes. Both hold the same bytes but for one in the last stretch.\n"
    "read: reads the data of each FILE once (SEEK_DATA, SEEK_HOLE), through one 1 MiB buffer,\n"
    "  and prints the bytes it read.\n";

// Reads errno, so call it before anything else can change that.
[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "sparse-files: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

// Zero is refused along with text that is not wholly a number: "12k" leaves end at the k.
std::uint64_t number(const char* text) {
    char* end = nullptr;
    // strtoull never clears errno, and an overflow shows only there.
    errno = 0;
    const unsigned long long n = std::strtoull(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || n == 0) {
        std::fprintf(stderr, "sparse-files: not a count: %s\n%s", text, kUsage);
        std::exit(2);
    }
    return n;
}

void writeFile(const std::string& path, std::uint64_t size, std::uint64_t stretches,
               std::uint64_t stretch, bool edited) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // Growing the emptied file writes no data, so what pwrite leaves untouched below stays a hole.
    if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(size)) != 0)
        fail(path);
    std::vector<char> bytes(stretch);
    for (std::uint64_t s = 0; s < stretches; ++s) {
        // Size 100 with 4 stretches of 10 gives steps of 90 / 3 = 30: offsets 0, 30, 60 and 90. A
        // single stretch would divide by zero, so it goes straight to the end.
        const std::uint64_t at =
            stretches == 1 ? size - stretch : (size - stretch) / (stretches - 1) * s;
        // Depends on s and i alone, so both files get equal bytes; s = 1, i = 2 gives 131 + 14 + 1
        // = 146.
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(s * 131 + i * 7 + 1);
        // Flipping the lowest bit changes the byte whatever it held.
        if (edited && s + 1 == stretches)
            bytes[bytes.size() / 2] ^= 1;
        if (::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at)) !=
            static_cast<ssize_t>(bytes.size()))
            fail(path);
    }
    // Some file systems report a failed write only at close.
    if (::close(fd) != 0)
        fail(path);
}

int make(int argc, char** argv) {
    std::uint64_t size = std::uint64_t{20} << 30, stretches = 16, stretch = 1 << 20;
    std::string dir;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "--size" || a == "--stretches" || a == "--stretch") && i + 1 < argc)
            (a == "--size" ? size : a == "--stretches" ? stretches : stretch) = number(argv[++i]);
        else if (dir.empty() && a.front() != '-')
            dir = a;
        else {
            std::fprintf(stderr, "sparse-files: unexpected argument %s\n%s", a.c_str(), kUsage);
            return 2;
        }
    }
    // Equality passes: 4 stretches of 10 in 40 bytes lie end to end, with no hole.
    if (dir.empty() || stretch * stretches > size) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    writeFile(dir + "/a", size, stretches, stretch, false);
    writeFile(dir + "/b", size, stretches, stretch, true);
    std::printf("sparse-files: %s/a and %s/b, %llu bytes each, %llu stretches of %llu bytes\n",
                dir.c_str(), dir.c_str(), static_cast<unsigned long long>(size),
                static_cast<unsigned long long>(stretches),
                static_cast<unsigned long long>(stretch));
    return 0;
}

std::uint64_t readData(const char* path, std::vector<char>& buf) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fail(path);
    std::uint64_t total = 0;
    for (off_t at = 0;;) {
        const off_t data = ::lseek(fd, at, SEEK_DATA);
        if (data < 0)
            break; // ENXIO: no more data
        // The end of the file counts as a hole, so data that reaches it is bounded too.
        const off_t hole = ::lseek(fd, data, SEEK_HOLE);
        // Leaves at on the hole, where the next SEEK_DATA starts.
        for (at = data; at < hole;) {
            const ssize_t n =
                ::pread(fd, buf.data(), std::min<std::uint64_t>(buf.size(), hole - at), at);
            if (n <= 0)
                fail(path);
            at += n;
            total += static_cast<std::uint64_t>(n);
        }
    }
    ::close(fd);
    return total;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "make") == 0)
        return make(argc, argv);
    if (argc >= 3 && std::strcmp(argv[1], "read") == 0) {
        std::vector<char> buf(1 << 20);
        std::uint64_t total = 0;
        // A file that fails exits inside readData, so no partial total is printed.
        for (int i = 2; i < argc; ++i)
            total += readData(argv[i], buf);
        std::printf("%llu\n", static_cast<unsigned long long>(total));
        return 0;
    }
    std::fputs(kUsage, stderr);
    return 2;
}

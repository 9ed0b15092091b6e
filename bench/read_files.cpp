// read-files: reads every file named in a NUL-separated LIST to its end, through one reused
// buffer: the cost of reading those files and nothing else (a per-file buffer, as `cat` has,
// costs more than the read itself for small files).

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string slurp(const char* path) {
    std::string text;
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr) {
        return text;
    }
    std::vector<char> chunk(1 << 16);
    for (std::size_t n; (n = std::fread(chunk.data(), 1, chunk.size(), f)) > 0;) {
        text.append(chunk.data(), n);
    }
    std::fclose(f);
    return text;
}

// Returns the bytes read, or -1 when the file cannot be opened or read.
long long readFile(const char* path, std::vector<char>& buffer) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return -1;
    }
    long long total = 0;
    for (;;) {
        ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            total = n < 0 ? -1 : total;
            break;
        }
        total += n;
    }
    ::close(fd);
    return total;
}

} // namespace

int main(int argc, char** argv) {
    constexpr const char* kUsage = "usage: read-files LIST [BUFFER-KiB]\n";
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc != 2 && argc != 3) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::vector<char> buffer(static_cast<std::size_t>(argc == 3 ? std::atol(argv[2]) : 256) * 1024);
    std::string list = slurp(argv[1]);
    long long files = 0, bytes = 0, failed = 0;
    for (std::size_t at = 0; at < list.size();) {
        const char* path = list.c_str() + at;
        std::size_t len = std::strlen(path);
        long long n = readFile(path, buffer);
        if (n < 0) {
            ++failed;
        } else {
            ++files;
            bytes += n;
        }
        at += len + 1;
    }
    std::printf("files=%lld bytes=%lld failed=%lld\n", files, bytes, failed);
    return failed == 0 ? 0 : 1;
}

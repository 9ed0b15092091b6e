#include "file_grants.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <vector>

namespace zembra::fs {

namespace {

// A list or a value of unknown length: its length asked first, then read, and asked again
// when it grew in between (ERANGE).
template <class Call> std::optional<std::string> readSized(Call call) {
    std::string buf;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const ssize_t size = call(nullptr, 0);
        if (size < 0)
            return std::nullopt;
        buf.resize(static_cast<std::size_t>(size));
        const ssize_t got = call(buf.data(), buf.size());
        if (got >= 0) {
            buf.resize(static_cast<std::size_t>(got));
            return buf;
        }
        if (errno != ERANGE)
            return std::nullopt;
    }
    return std::nullopt;
}

// The extended attributes of an open file. The f*xattr calls take no O_PATH descriptor, so
// such a file is reached through /proc/self/fd instead: the kernel's link to the open file
// itself, which leads to that file whatever its names are now.
class Attributes {
  public:
    explicit Attributes(int fd) : fd_(fd) {}

    // Every name the process may list, sorted; none on a file system without attributes.
    std::optional<std::vector<std::string>> names() {
        const auto list =
            readSized([this](char* buf, std::size_t size) { return listed(buf, size); });
        if (!list)
            return errno == ENOTSUP ? std::optional(std::vector<std::string>()) : std::nullopt;
        std::vector<std::string> names;
        for (std::size_t at = 0; at < list->size();) {
            const std::size_t end = std::min(list->find('\0', at), list->size());
            names.emplace_back(*list, at, end - at);
            at = end + 1;
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    std::optional<std::string> value(const std::string& name) {
        return readSized(
            [&](char* buf, std::size_t size) { return valueOf(name.c_str(), buf, size); });
    }

  private:
    bool throughProc() {
        if (errno != EBADF || !proc_.empty())
            return false;
        proc_ = "/proc/self/fd/" + std::to_string(fd_);
        return true;
    }
    ssize_t listed(char* buf, std::size_t size) {
        if (proc_.empty()) {
            const ssize_t n = ::flistxattr(fd_, buf, size);
            if (n >= 0 || !throughProc())
                return n;
        }
        return ::listxattr(proc_.c_str(), buf, size);
    }
    ssize_t valueOf(const char* name, char* buf, std::size_t size) {
        if (proc_.empty()) {
            const ssize_t n = ::fgetxattr(fd_, name, buf, size);
            if (n >= 0 || !throughProc())
                return n;
        }
        return ::getxattr(proc_.c_str(), name, buf, size);
    }

    int fd_;
    std::string proc_;
};

} // namespace

std::optional<bool> sameGrants(int a, int b) {
    struct stat sa {
    }, sb{};
    if (::fstat(a, &sa) != 0 || ::fstat(b, &sb) != 0)
        return std::nullopt;
    if (sa.st_uid != sb.st_uid || sa.st_gid != sb.st_gid || sa.st_mode != sb.st_mode)
        return false;
    Attributes ofA(a), ofB(b);
    const auto namesA = ofA.names();
    if (!namesA)
        return std::nullopt;
    const auto namesB = ofB.names();
    if (!namesB)
        return std::nullopt;
    if (*namesA != *namesB)
        return false;
    for (const std::string& name : *namesA) {
        const auto valueA = ofA.value(name);
        const auto valueB = valueA ? ofB.value(name) : std::nullopt;
        // An attribute removed since the list was read: the two are not the same now.
        if (!valueB)
            return errno == ENODATA ? std::optional(false) : std::nullopt;
        if (*valueA != *valueB)
            return false;
    }
    return true;
}

} // namespace zembra::fs

#include "fs.h"

#include "io_error.h"
#include "path_text.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace zembra::fs {

UniqueFd& UniqueFd::operator=(UniqueFd&& o) noexcept {
    if (this != &o) {
        reset();
        fd_ = o.release();
    }
    return *this;
}

int UniqueFd::release() noexcept {
    int fd = fd_;
    fd_ = -1;
    return fd;
}

void UniqueFd::reset() noexcept {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

void UniqueFd::close() {
    int fd = release();
    if (fd >= 0 && ::close(fd) != 0 && errno != EINTR)
        throw EInOutError(errno);
}

DirStream::DirStream(UniqueFd dir) {
    dir_ = ::fdopendir(dir.get());
    if (dir_ == nullptr)
        throw EInOutError(errno);
    dir.release();
}

DirStream::~DirStream() {
    if (dir_ != nullptr)
        ::closedir(dir_);
}

int DirStream::fd() const {
    return ::dirfd(dir_);
}

const dirent* DirStream::next() {
    // A failing read ends the listing like its end does: what was read stays read.
    while (const dirent* e = ::readdir(dir_)) {
        const char* n = e->d_name;
        if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0')))
            continue;
        return e;
    }
    return nullptr;
}

std::string resolveAgainst(std::string_view base, std::string_view path) {
    if (base.empty() || (!path.empty() && path.front() == '/'))
        return std::string(path);
    return childPath(base, path);
}

UniqueFd openDirectory(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw EInOutError(errno);
    return UniqueFd(fd);
}

UniqueFd openSubdirectory(int parentFd, const char* name) {
    int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0)
        return UniqueFd(fd);
    // Gone since the listing, or replaced by a link or a file: no longer a directory to enter.
    if (errno == ENOENT || errno == ELOOP || errno == ENOTDIR)
        return UniqueFd();
    throw EInOutError(errno);
}

std::string physicalPath(int dirFd, std::string_view fallbackPath) {
    // The kernel's name of the open directory is its physical path, as getcwd would
    // report it from inside; this needs no change of the current directory.
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", dirFd);
    std::string buf(PATH_MAX, '\0');
    for (;;) {
        ssize_t n = ::readlink(link, buf.data(), buf.size());
        if (n < 0)
            break;
        if (static_cast<std::size_t>(n) < buf.size()) {
            buf.resize(static_cast<std::size_t>(n));
            if (!buf.empty() && buf.front() == '/')
                return buf;
            break;
        }
        buf.resize(buf.size() * 2);
    }
    std::string fallback(fallbackPath);
    if (char* real = ::realpath(fallback.c_str(), nullptr)) {
        std::string resolved(real);
        std::free(real);
        return resolved;
    }
    return fallback;
}

bool statEntry(int dirFd, const char* name, struct stat& st) {
    return ::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

unsigned char entryType(int dirFd, const dirent& e) {
    if (e.d_type != DT_UNKNOWN)
        return e.d_type;
    struct stat st;
    if (!statEntry(dirFd, e.d_name, st))
        return DT_UNKNOWN;
    return S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
}

std::int32_t dosTime(std::int64_t seconds) {
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    if (::localtime_r(&t, &tm) == nullptr)
        return seconds < 0 ? (1 << 5 | 1) << 16 : static_cast<std::int32_t>(0xFF9FBF7Du);
    int year = tm.tm_year + 1900;
    if (year < 1980)
        return (1 << 5 | 1) << 16; // 1980-01-01 00:00:00
    if (year > 2107)
        return static_cast<std::int32_t>(0xFF9FBF7Du); // 2107-12-31 23:59:58
    std::uint32_t date =
        static_cast<std::uint32_t>((year - 1980) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
    std::uint32_t tod =
        static_cast<std::uint32_t>(tm.tm_hour << 11 | tm.tm_min << 5 | (tm.tm_sec / 2));
    return static_cast<std::int32_t>(date << 16 | tod);
}

std::int64_t mtimeNs(const struct stat& st) {
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

namespace {

struct ParentAndName {
    std::string parent;
    std::string name;
};

ParentAndName splitPath(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// Opens a directory by an absolute physical path of any length: the scan has no path
// limit, so neither may the comparison and the deletion of what it found. A path beyond
// the system's limit is walked one component at a time.
int openDirectoryPath(const std::string& path) {
    if (path.size() < PATH_MAX || path.front() != '/')
        return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    UniqueFd dir(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::size_t pos = 0;
    while (dir && pos < path.size()) {
        std::size_t end = path.find('/', pos);
        if (end == std::string::npos)
            end = path.size();
        if (end > pos) {
            std::string part = path.substr(pos, end - pos);
            dir = UniqueFd(
                ::openat(dir.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        }
        pos = end + 1;
    }
    return dir.release();
}

} // namespace

UniqueFd openForReading(const std::string& path) {
    constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY;
    int fd = -1;
    if (path.size() < PATH_MAX) {
        fd = ::open(path.c_str(), kFlags);
    } else {
        auto [parent, name] = splitPath(path);
        UniqueFd dir(openDirectoryPath(parent));
        fd = dir ? ::openat(dir.get(), name.c_str(), kFlags) : -1;
    }
    if (fd < 0)
        throw EInOutError(errno);
    return UniqueFd(fd);
}

std::size_t readFull(int fd, char* buf, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        ssize_t n = ::read(fd, buf + got, size - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw EInOutError(errno);
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

bool removeIfUnchanged(const std::string& path, std::uint64_t dev, std::uint64_t ino,
                       std::int64_t size, std::int64_t mtime) {
    // Check and delete through the parent's descriptor, so that both act on the same entry
    // even if a directory on the way is renamed meanwhile.
    auto [parent, name] = splitPath(path);
    UniqueFd dir(openDirectoryPath(parent));
    if (!dir)
        return false;
    struct stat st;
    if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    bool unchanged = S_ISREG(st.st_mode) && st.st_dev == dev && st.st_ino == ino &&
                     st.st_size == size && mtimeNs(st) == mtime;
    return unchanged && ::unlinkat(dir.get(), name.c_str(), 0) == 0;
}

} // namespace zembra::fs

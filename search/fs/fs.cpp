#include "fs.h"

#include "io_error.h"
#include "path_text.h"
#include "temporary_name.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/openat2.h>
#include <new>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>
#include <utility>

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

DirStream::DirStream(DirStream&& o) noexcept : dir_(o.dir_) {
    o.dir_ = nullptr;
}

DirStream::~DirStream() {
    if (dir_ != nullptr)
        ::closedir(dir_);
}

int DirStream::fd() const {
    return ::dirfd(dir_);
}

const dirent* DirStream::next() {
    for (;;) {
        // readdir tells its end from its failure only by errno.
        errno = 0;
        const dirent* e = ::readdir(dir_);
        if (e == nullptr) {
            // A listing that fails part way would pass for a shorter one: its files would
            // be left out unseen.
            if (errno != 0)
                throw EInOutError(errno);
            return nullptr;
        }
        const char* n = e->d_name;
        if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0')))
            continue;
        return e;
    }
}

std::string resolveAgainst(std::string_view base, std::string_view path) {
    if (base.empty() || (!path.empty() && path.front() == '/'))
        return std::string(path);
    return childPath(base, path);
}

UniqueFd openDirectory(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw EInOutError(errno, path);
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

UniqueFd duplicate(int fd) {
    UniqueFd copy = tryDuplicate(fd);
    if (!copy)
        throw EInOutError(errno);
    return copy;
}

UniqueFd tryDuplicate(int fd) {
    return UniqueFd(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
}

UniqueFd openParent(int dirFd) {
    return UniqueFd(::openat(dirFd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

namespace {

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// One call of openat2 for a path within the system's limit. ENOSYS where the kernel
// predates it.
int openat2NoLinks(int dirFd, const std::string& path, int flags) {
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags | O_NOFOLLOW);
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    if (dirFd != AT_FDCWD)
        how.resolve |= RESOLVE_BENEATH;
    return static_cast<int>(::syscall(SYS_openat2, dirFd, path.c_str(), &how, sizeof how));
}

// Whether the kernel refuses openat2 outright: an old kernel answers ENOSYS, and the
// seccomp filter of a container or sandbox may answer EPERM to every call. Learnt once,
// then every open walks the path itself.
std::atomic<bool> openat2Usable{true};

bool openat2Refused() {
    const int fd = openat2NoLinks(AT_FDCWD, "/", kDirFlags);
    if (fd >= 0) {
        ::close(fd);
        return false;
    }
    return errno == ENOSYS || errno == EPERM;
}

// The part of `path` up to its last "/" before the system's path limit, or npos when the
// path fits as it is or cannot be split there.
std::size_t splitBeforeLimit(std::string_view path) {
    if (path.size() < PATH_MAX)
        return std::string_view::npos;
    std::size_t cut = path.rfind('/', PATH_MAX - 1);
    return cut == 0 ? std::string_view::npos : cut;
}

} // namespace

UniqueFd walkNoLinks(int dirFd, std::string_view path, int flags) {
    UniqueFd held;
    int at = dirFd;
    if (!path.empty() && path.front() == '/') {
        held = UniqueFd(::open("/", kDirFlags));
        if (!held)
            return held;
        at = held.get();
    }
    std::size_t pos = 0;
    for (;;) {
        while (pos < path.size() && path[pos] == '/')
            ++pos;
        std::size_t end = path.find('/', pos);
        const bool last = path.find_first_not_of('/', end) == std::string_view::npos;
        std::string part(path.substr(pos, end == std::string_view::npos ? end : end - pos));
        if (part.empty() && held && at == held.get() && pos >= path.size())
            return held; // the path was "/" itself
        if (part.empty() || part == "..") {
            errno = part.empty() ? ENOENT : EXDEV;
            return UniqueFd();
        }
        UniqueFd next(::openat(at, part.c_str(), (last ? flags : kDirFlags) | O_NOFOLLOW));
        if (!next && errno == ENOTDIR) {
            // A link where a directory was is refused as a link, as the kernel would.
            struct stat st;
            if (statEntry(at, part.c_str(), st) && S_ISLNK(st.st_mode))
                errno = ELOOP;
        }
        if (!next || last)
            return next;
        held = std::move(next);
        at = held.get();
        pos = end;
    }
}

UniqueFd openNoLinks(int dirFd, std::string_view path, int flags) {
    UniqueFd held;
    int at = dirFd;
    // Beyond the system's path limit, open the leading part first and go on beneath it.
    for (std::size_t cut; (cut = splitBeforeLimit(path)) != std::string_view::npos;) {
        UniqueFd part = openNoLinks(at, path.substr(0, cut), kDirFlags);
        if (!part)
            return part;
        held = std::move(part);
        at = held.get();
        path.remove_prefix(cut + 1);
    }
    if (!openat2Usable.load(std::memory_order_relaxed))
        return walkNoLinks(at, path, flags);
    const std::string whole(path);
    int fd = openat2NoLinks(at, whole, flags);
    if (fd < 0 && (errno == ENOSYS || errno == EPERM)) {
        if (openat2Refused())
            openat2Usable.store(false, std::memory_order_relaxed);
        // The walk gives the same guarantee, and the file's own error if it has one.
        return walkNoLinks(at, path, flags);
    }
    if (fd < 0 && errno == ENAMETOOLONG)
        return walkNoLinks(at, path, flags);
    return UniqueFd(fd);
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

bool statListedEntry(int dirFd, const char* name, struct stat& st) {
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0)
        return true;
    // Only an entry removed since the listing named it is passed over: a directory that
    // can be listed but not searched (EACCES) must not pass for one without files.
    if (errno == ENOENT)
        return false;
    throw EInOutError(errno);
}

struct stat statOpen(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0)
        throw EInOutError(errno);
    return st;
}

unsigned char entryType(int dirFd, const dirent& e) {
    if (e.d_type != DT_UNKNOWN)
        return e.d_type;
    struct stat st;
    if (!statEntry(dirFd, e.d_name, st))
        return DT_UNKNOWN;
    return S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
}

namespace {

std::int64_t nanoseconds(const timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

} // namespace

FileIdentity identityOf(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::int64_t>(st.st_size), nanoseconds(st.st_mtim),
            nanoseconds(st.st_ctim)};
}

std::optional<FileIdentity> identityOfOpen(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return std::nullopt;
    return identityOf(st);
}

long blocksReadFromDisk() {
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_inblock;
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

namespace {

// Reads at least once, then on until `atLeast` bytes are in or the file ends, never more than
// `capacity`; `read(to, count, got)` reads once, `got` bytes in.
template <class Read>
std::size_t readAtLeast(Read read, char* buf, std::size_t capacity, std::size_t atLeast) {
    std::size_t got = 0;
    do {
        ssize_t n = read(buf + got, capacity - got, got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw EInOutError(errno);
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    } while (got < atLeast && got < capacity);
    return got;
}

} // namespace

std::size_t readFull(int fd, char* buf, std::size_t size) {
    const auto read = [fd](char* to, std::size_t count, std::size_t) {
        return ::read(fd, to, count);
    };
    return size == 0 ? 0 : readAtLeast(read, buf, size, size);
}

std::size_t readNextBlock(int fd, char* buf, std::size_t capacity, std::uint64_t left,
                          std::uint64_t at, bool* waited) {
    bool cacheFirst = waited != nullptr;
    const auto read = [fd, at, &cacheFirst, waited](char* to, std::size_t count, std::size_t got) {
        const auto offset = static_cast<off_t>(at + got);
        if (std::exchange(cacheFirst, false)) {
            // The same call as a plain read where the cache holds the block: telling a cold
            // disk costs a second call only where the disk is read anyway.
            iovec into{to, count};
            const ssize_t n = ::preadv2(fd, &into, 1, offset, RWF_NOWAIT);
            if (n >= 0 || (errno != EAGAIN && errno != EOPNOTSUPP && errno != EINVAL))
                return n;
            *waited = true;
        }
        return ::pread(fd, to, count, offset);
    };
    const std::size_t atLeast = left >= capacity ? capacity : static_cast<std::size_t>(left);
    return readAtLeast(read, buf, capacity, atLeast);
}

DataStretch dataFrom(int fd, std::uint64_t from) {
    constexpr std::uint64_t kNoEnd = UINT64_MAX; // no end the file system knows of
    const off_t data = ::lseek(fd, static_cast<off_t>(from), SEEK_DATA);
    if (data < 0) {
        if (errno != ENXIO)
            return {from, kNoEnd};
        const off_t end = ::lseek(fd, 0, SEEK_END);
        if (end < 0)
            return {from, kNoEnd};
        return {static_cast<std::uint64_t>(end), static_cast<std::uint64_t>(end)};
    }
    const off_t hole = ::lseek(fd, data, SEEK_HOLE);
    return {static_cast<std::uint64_t>(data), hole < 0 ? kNoEnd : static_cast<std::uint64_t>(hole)};
}

bool entryIs(int dirFd, const char* name, const FileIdentity& id) {
    struct stat st;
    return statEntry(dirFd, name, st) && S_ISREG(st.st_mode) && identityOf(st) == id;
}

UniqueFd openEntryPath(int dirFd, const char* name) {
    return UniqueFd(::openat(dirFd, name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
}

UniqueFd openEntryForReading(int dirFd, const char* name) {
    return UniqueFd(
        ::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
}

bool renameNoReplace(int dirFd, const char* from, const char* to) {
    return renameNoReplace(dirFd, from, dirFd, to);
}

bool renameNoReplace(int fromDir, const char* from, int toDir, const char* to) {
    if (::renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL)
        return false;
    return moveByLink(fromDir, from, toDir, to);
}

// Where the file system cannot rename without replacing, a second name made by link(2),
// which never replaces (EEXIST), then the first name unlinked: a file created at `to` at any
// moment stays as it is. A directory has no second name, so it is refused (EINVAL), never
// moved by a check followed by a plain rename.
bool moveByLink(int fromDir, const char* from, int toDir, const char* to) {
    struct stat st;
    if (!statEntry(fromDir, from, st))
        return false;
    if (S_ISDIR(st.st_mode)) {
        errno = EINVAL;
        return false;
    }
    if (::linkat(fromDir, from, toDir, to, 0) != 0)
        return false;
    // A file another program put at `from` since (an editor saving by rename) is not ours to
    // unlink: the file moved has lost that name already and has the new one.
    struct stat now;
    if (!statEntry(fromDir, from, now) || now.st_dev != st.st_dev || now.st_ino != st.st_ino)
        return true;
    if (::unlinkat(fromDir, from, 0) == 0)
        return true;
    const int error = errno;
    // The new name is taken back only while it still names the same file.
    struct stat made;
    if (statEntry(toDir, to, made) && made.st_dev == st.st_dev && made.st_ino == st.st_ino)
        ::unlinkat(toDir, to, 0);
    errno = error;
    return false;
}

bool linkEntry(int fromDir, const char* from, int toDir, const char* to) {
    return ::linkat(fromDir, from, toDir, to, 0) == 0;
}

namespace {

constexpr int kTemporaryAttempts = 64;

} // namespace

UniqueFd createTemporary(int dirFd, std::string_view bytes, mode_t mode, int firstName,
                         std::string& temp) {
    for (int n = firstName; n < firstName + kTemporaryAttempts; ++n) {
        temp = temporaryName(n);
        UniqueFd fd(::openat(dirFd, temp.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (!fd && errno == EEXIST)
            continue;
        if (!fd)
            return fd;
        if (writeAll(fd.get(), bytes))
            return fd;
        const int error = errno;
        ::unlinkat(dirFd, temp.c_str(), 0);
        errno = error;
        return {};
    }
    errno = EEXIST;
    return {};
}

bool createWhole(int dirFd, const char* name, std::string_view bytes, mode_t mode, bool synced) {
    std::string temp;
    UniqueFd fd = createTemporary(dirFd, bytes, mode, 0, temp);
    if (!fd)
        return false;
    const bool written = (!synced || syncAll(fd.get())) && ::close(fd.release()) == 0;
    const bool named = written && renameNoReplace(dirFd, temp.c_str(), name);
    const bool done = named && (!synced || syncAll(dirFd));
    const int error = errno;
    if (!done) {
        // A name that may not be on the disk is no promise: it goes again.
        ::unlinkat(dirFd, named ? name : temp.c_str(), 0);
        errno = error;
    }
    return done;
}

bool syncAll(int fd) {
    return ::fsync(fd) == 0;
}

bool exchangeEntries(int dirFd, const char* a, const char* b) {
    return ::renameat2(dirFd, a, dirFd, b, RENAME_EXCHANGE) == 0;
}

bool unlinkEntry(int dirFd, const char* name) {
    return ::unlinkat(dirFd, name, 0) == 0;
}

bool sameOpenFile(int a, int b) {
    struct stat sa, sb;
    return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

bool statOpenFile(int fd, struct stat& st) {
    return ::fstat(fd, &st) == 0;
}

DedupeAnswer dedupeRange(int fromFd, int intoFd, std::uint64_t offset, std::uint64_t length) {
    alignas(file_dedupe_range) unsigned char
        buf[sizeof(file_dedupe_range) + sizeof(file_dedupe_range_info)] = {};
    auto* request = new (buf) file_dedupe_range{};
    request->src_offset = offset;
    request->src_length = length;
    request->dest_count = 1;
    file_dedupe_range_info& to = request->info[0];
    to.dest_fd = intoFd;
    to.dest_offset = offset;
    if (::ioctl(fromFd, FIDEDUPERANGE, request) != 0)
        return {errno};
    return {0, to.status, to.bytes_deduped};
}

std::int64_t coarseClockNs() {
    timespec t{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &t);
    return nanoseconds(t);
}

std::optional<std::size_t> openFileLimit() {
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0)
        return std::nullopt;
    return files.rlim_cur == RLIM_INFINITY ? SIZE_MAX : static_cast<std::size_t>(files.rlim_cur);
}

void adviseSequential(int fd) {
    // Advice only: a file system that ignores it reads as it would have.
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

std::int64_t coarseClockTickNs() {
    timespec t{};
    if (::clock_getres(CLOCK_REALTIME_COARSE, &t) != 0)
        return 10'000'000; // the longest tick a kernel is built with (HZ=100)
    return nanoseconds(t);
}

UniqueFd openSharedDirectory(const char* path) {
    UniqueFd dir(::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (!dir || ::fstat(dir.get(), &st) != 0)
        return UniqueFd();
    constexpr mode_t kShared = S_ISVTX | S_IWOTH;
    if ((st.st_mode & kShared) != kShared || st.st_uid != 0) {
        errno = EPERM;
        return UniqueFd();
    }
    return dir;
}

UniqueFd openLockFile(int dirFd, const char* name) {
    constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    for (int attempt = 0; attempt < 16; ++attempt) {
        // Opened as it is first: in a sticky directory, O_CREAT on another user's file is
        // refused where the system protects such files.
        UniqueFd fd(::openat(dirFd, name, kFlags));
        if (!fd && errno == ENOENT) {
            fd = UniqueFd(::openat(dirFd, name, kFlags | O_CREAT | O_EXCL, 0644));
            if (!fd && errno == EEXIST)
                continue; // another run made it meanwhile
            // Whatever the umask, other users' runs must be able to open it too.
            if (fd && ::fchmod(fd.get(), 0644) != 0)
                return UniqueFd();
        }
        if (!fd)
            return fd;
        struct stat st;
        if (::fstat(fd.get(), &st) != 0)
            return UniqueFd();
        if (!S_ISREG(st.st_mode)) {
            errno = EINVAL;
            return UniqueFd();
        }
        return fd;
    }
    errno = EEXIST;
    return UniqueFd();
}

bool tryLock(int fd) {
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

void sleepMs(int ms) {
    timespec t{ms / 1000, static_cast<long>(ms % 1000) * 1'000'000};
    ::nanosleep(&t, nullptr); // a signal ends it early, which is what a stop wants
}

std::string resolveDirectory(std::string_view base, std::string_view path) {
    std::string full = resolveAgainst(base, path);
    UniqueFd fd = openDirectory(full);
    return physicalPath(fd.get(), full);
}

std::string anchoredPath(std::string_view base, std::string_view path) {
    if (path.empty() || path.front() == '/')
        return std::string(path);
    std::string_view trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.remove_suffix(1);
    const std::size_t slash = trimmed.rfind('/');
    const std::string_view dir = slash == std::string_view::npos ? "." : trimmed.substr(0, slash);
    const std::string last(slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1));
    try {
        // "." and ".." name no link: the whole path resolves as the run would resolve it.
        if (last == "." || last == "..")
            return resolveDirectory(base, trimmed);
        const std::string full = resolveAgainst(base, dir);
        UniqueFd parent = openDirectory(full);
        struct stat st {};
        if (!statEntry(parent.get(), last.c_str(), st))
            return resolveAgainst(base, path);
        return childPath(physicalPath(parent.get(), full), last);
    } catch (const EInOutError&) {
        // Names nothing now: pinned to the base all the same, so that it fails at Start
        // rather than come to name something beside whatever directory is shown then.
        return resolveAgainst(base, path);
    }
}

std::vector<std::string> listSubdirectories(std::string_view dir) {
    DirStream listing(openDirectory(std::string(dir)));
    std::vector<std::string> names;
    while (const dirent* e = listing.next()) {
        if (entryType(listing.fd(), *e) == DT_DIR)
            names.emplace_back(e->d_name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

void writeWholeFile(const std::string& path, std::string_view bytes) {
    int raw = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (raw < 0)
        throw EInOutError(errno, path);
    UniqueFd fd(raw);
    if (!writeAll(fd.get(), bytes))
        throw EInOutError(errno, path);
    failingAt(path, [&fd] { fd.close(); });
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO; // a write that takes nothing would never end
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

} // namespace zembra::fs

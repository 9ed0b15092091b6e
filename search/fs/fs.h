#pragma once

// The file-system layer: every system call of the search goes through here, so the rest
// of the search reads as the algorithm. Failures that end a run become EInOutError.

#include "file_identity.h"

#include <cstdint>
#include <dirent.h>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace zembra::fs {

// An owned file descriptor, closed when it goes out of scope.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& o) noexcept : fd_(o.release()) {}
    UniqueFd& operator=(UniqueFd&& o) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() noexcept;
    void reset() noexcept;
    // Closes and reports a failing close as EInOutError.
    void close();

  private:
    int fd_ = -1;
};

// An open directory listing, read entry by entry and closed when it goes out of scope.
class DirStream {
  public:
    explicit DirStream(UniqueFd dir); // takes ownership of the descriptor
    DirStream(DirStream&& o) noexcept;
    DirStream& operator=(DirStream&&) = delete;
    DirStream(const DirStream&) = delete;
    DirStream& operator=(const DirStream&) = delete;
    ~DirStream();

    // The next entry other than "." and "..", or nullptr when the listing ends. Throws
    // EInOutError when reading the listing fails.
    const dirent* next();
    int fd() const;

  private:
    DIR* dir_ = nullptr;
};

// `path` as the process would open it when relative paths resolve against `base` (an
// absolute path, or the process's current directory when empty).
std::string resolveAgainst(std::string_view base, std::string_view path);

// Opens a registered directory to scan it: the one open that follows links, since the
// user named the directory. Throws EInOutError.
UniqueFd openDirectory(const std::string& path);

// Opens the subdirectory `name` of an open directory without following a link. Returns an
// empty handle when the entry vanished or is no longer a real directory; throws otherwise.
UniqueFd openSubdirectory(int parentFd, const char* name);

// A second descriptor of the same open file. Throws EInOutError.
UniqueFd duplicate(int fd);
// The same, an empty handle with errno set on failure.
UniqueFd tryDuplicate(int fd);

// Opens the parent of an open directory. An empty handle on failure.
UniqueFd openParent(int dirFd);

// Opens `path` (absolute, or relative to `dirFd` and then kept beneath it) with `flags`,
// following no symbolic link in any component, at any length. An empty handle on failure,
// with errno set: ELOOP for a link on the way, ENOTDIR for a file where a directory was.
UniqueFd openNoLinks(int dirFd, std::string_view path, int flags);
// The same by opening one component at a time with O_NOFOLLOW: what openNoLinks does where
// the kernel cannot resolve a path without links by itself.
UniqueFd walkNoLinks(int dirFd, std::string_view path, int flags);

// The physical absolute path of an open directory: links, "." and ".." resolved.
std::string physicalPath(int dirFd, std::string_view fallbackPath);

// lstat of an entry of an open directory; false when it cannot be had (it vanished).
bool statEntry(int dirFd, const char* name, struct stat& st);
// lstat of an entry that a listing just named: false when it vanished since (ENOENT);
// throws EInOutError for any other failure.
bool statListedEntry(int dirFd, const char* name, struct stat& st);
// fstat of an open descriptor. Throws EInOutError.
struct stat statOpen(int fd);

// The entry's type as DT_DIR, DT_REG or another DT_ value; asks the file system where the
// listing does not say, and gives DT_UNKNOWN for an entry that vanished meanwhile.
unsigned char entryType(int dirFd, const dirent& e);

FileIdentity identityOf(const struct stat& st);
// The identity of an open file, or nothing when fstat fails. Never throws.
std::optional<FileIdentity> identityOfOpen(int fd);

// How many blocks the calling thread has read from a disk so far: it grows only when the
// page cache did not hold what the thread read.
long blocksReadFromDisk();

// Last-write time as local MS-DOS packed date (upper 16 bits) and time (lower 16 bits),
// clamped to 1980-01-01 00:00:00 .. 2107-12-31 23:59:58.
std::int32_t dosTime(std::int64_t seconds);

// Reads up to `size` bytes, retrying after EINTR and short reads until the buffer is full
// or the file ends. Returns the bytes read. Throws EInOutError.
std::size_t readFull(int fd, char* buf, std::size_t size);

// The next block of a file that the scan saw with `left` bytes still to come from offset `at`
// on: a full block of `capacity` bytes while at least that many are left; else what is left,
// read with room for more so that a file that grew since shows as more than `left`, in one
// read as a rule. Leaves the file's own offset alone. With `waited` given, the read first asks
// for what the page cache holds, without waiting (RWF_NOWAIT): `*waited` becomes true when the
// block had to come from the disk, or when the file system cannot tell.
std::size_t readNextBlock(int fd, char* buf, std::size_t capacity, std::uint64_t left,
                          std::uint64_t at, bool* waited = nullptr);

// Where an open file holds data from `from` on, as its file system maps it: the next stretch
// [first, end) of data at or after `from`, first == from when `from` lies in data; what lies
// before `first` is a hole, which reads as zeros. When no data follows, first == end == the
// file's current end. A file system that cannot tell (EINVAL) has data everywhere. Moves the
// file's offset. Never throws.
struct DataStretch {
    std::uint64_t first;
    std::uint64_t end;
};
DataStretch dataFrom(int fd, std::uint64_t from);

// Whether the entry `name` of the open directory is the regular file described.
bool entryIs(int dirFd, const char* name, const FileIdentity& id);

// The steps of a removal, each on entries of one open directory. None throws: a failure
// returns false, or an empty handle, with errno set.

// The entry `name` as a descriptor that reads nothing (O_PATH): it opens whatever the entry
// is without blocking and without read permission, follows no link, and serves fstat.
UniqueFd openEntryPath(int dirFd, const char* name);
// The entry `name` opened for reading, following no link, without blocking.
UniqueFd openEntryForReading(int dirFd, const char* name);
// Renames `from` to `to` in the directory, only if no `to` exists (EEXIST). Where the file
// system cannot rename so (EINVAL: NFS, some FUSE file systems), moveByLink does it.
bool renameNoReplace(int dirFd, const char* from, const char* to);
// The same from the entry `from` of `fromDir` to the entry `to` of `toDir`.
bool renameNoReplace(int fromDir, const char* from, int toDir, const char* to);
// Moves a file (no directory: EINVAL) from one name to another that must not exist, as a
// link made, then the old name unlinked: atomic against a file created at `to` (EEXIST).
bool moveByLink(int fromDir, const char* from, int toDir, const char* to);
// Makes `to` in `toDir` another name of the entry `from` of `fromDir`, not following a link;
// EEXIST when `to` exists.
bool linkEntry(int fromDir, const char* from, int toDir, const char* to);
// Makes the file `name` in the directory, holding exactly `bytes`, never over an existing
// entry (EEXIST). It appears whole or not at all, so that neither a reader nor a process
// killed midway leaves it empty or cut short: written under a temporary name
// (temporary_name.h), then renamed without replacing. (Written unnamed with O_TMPFILE and
// linked in through /proc, it cost 5-11 us more a file here, twice what the rename costs.)
// With `synced`, the file's bytes reach the disk before it takes its name, and the name before
// this returns (the directory synced too), so that after a crash it is there whole or not at all.
bool createWhole(int dirFd, const char* name, std::string_view bytes, mode_t mode,
                 bool synced = false);
// The first half of createWhole: `bytes` written into a new file under a free temporary name
// of the directory, from number `firstName` on, which `temp` is set to; the file open, to be
// synced and renamed into place by the caller. An empty handle, errno set, when it cannot be.
UniqueFd createTemporary(int dirFd, std::string_view bytes, mode_t mode, int firstName,
                         std::string& temp);
// The file or directory on the disk, its entries and attributes too (fsync).
bool syncAll(int fd);
// Swaps the two entries of the directory at once, so that neither name is missing between.
bool exchangeEntries(int dirFd, const char* a, const char* b);
bool unlinkEntry(int dirFd, const char* name);
// Whether two descriptors hold one file.
bool sameOpenFile(int a, int b);
// fstat of an open descriptor; false, errno set, when it fails.
bool statOpenFile(int fd, struct stat& st);

// One request to share the same range of two open files (FIDEDUPERANGE): the kernel locks
// both, compares the bytes and shares them only where they are equal. `error` is the
// request's own errno; else `status` is the kernel's answer for the range (0 the same, 1
// FILE_DEDUPE_RANGE_DIFFERS, or a negative errno) and `bytes` what it shared.
struct DedupeAnswer {
    int error = 0;
    int status = 0;
    std::uint64_t bytes = 0;
};
DedupeAnswer dedupeRange(int fromFd, int intoFd, std::uint64_t offset, std::uint64_t length);

// The process's limit of open descriptors: SIZE_MAX when it has none, nothing when it cannot
// be read.
std::optional<std::size_t> openFileLimit();
// Tells the kernel that `fd` is about to be read from start to end, so it reads ahead further.
void adviseSequential(int fd);

// The clock that the kernel stamps file times from, in nanoseconds since the epoch, and the
// length of its tick.
std::int64_t coarseClockNs();
std::int64_t coarseClockTickNs();

// A directory that every user may create files in but only remove their own from (sticky,
// writable by all, owned by root), opened without following a link. An empty handle when
// `path` is not one.
UniqueFd openSharedDirectory(const char* path);
// The lock file `name` of such a directory, opened for flock: the existing one, or a new one
// that every user may open too. Follows no link and never blocks on a FIFO; EINVAL when the
// entry is not a regular file.
UniqueFd openLockFile(int dirFd, const char* name);
// Takes an exclusive flock without waiting: false with EWOULDBLOCK when another holds it.
bool tryLock(int fd);
void sleepMs(int ms);

// What the window needs of the file system, so that it makes no file-system calls of its own.

// The physical absolute path of a directory (links, "." and ".." resolved); a relative
// `path` resolves against `base`. Throws EInOutError when it cannot be opened as a directory.
std::string resolveDirectory(std::string_view base, std::string_view path);

// What a relative `path` names now, resolving against `base`, as an absolute path that keeps
// naming it when `base` is no longer the directory relative paths resolve against: the
// directory holding its last component resolved physically, the last component kept as it is
// (a link there is followed when the path is opened, as for any path the user types). An
// absolute path comes back unchanged; one that names nothing now is joined to `base` as it
// stands, so that it fails when opened rather than come to name something elsewhere.
std::string anchoredPath(std::string_view base, std::string_view path);

// The names of the real subdirectories of `dir` (no links), in byte order. Hidden ones are
// listed too. Throws EInOutError when the directory cannot be opened.
std::vector<std::string> listSubdirectories(std::string_view dir);

// Writes `bytes` to the file at `path`, created if missing, else truncated in place (it
// keeps its identity, permissions and links). Writes until every byte is written; a
// failing open, write or close throws EInOutError.
void writeWholeFile(const std::string& path, std::string_view bytes);
// Writes all of `bytes` to the open file, again after an interruption. False, errno set, when
// a write fails.
bool writeAll(int fd, std::string_view bytes);

} // namespace zembra::fs

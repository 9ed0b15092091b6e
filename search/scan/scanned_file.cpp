#include "scanned_file.h"

#include "io_error.h"

#include <cerrno>
#include <fcntl.h>

namespace zembra {

namespace {

// Errors that say the path now leads somewhere other than to what the scan found.
bool leadsElsewhere(int code) {
    return code == ELOOP || code == ENOTDIR || code == EXDEV || code == ENXIO;
}

fs::UniqueFd openOrThrow(std::string_view path, int flags) {
    fs::UniqueFd fd = fs::openNoLinks(AT_FDCWD, path, flags);
    if (!fd && !leadsElsewhere(errno))
        throw EInOutError(errno, path);
    return fd;
}

} // namespace

bool isScannedDir(const DirTable& dirs, std::uint32_t d, int fd) {
    const struct stat st = fs::statOpen(fd);
    return static_cast<std::uint64_t>(st.st_dev) == dirs[d].dev &&
           static_cast<std::uint64_t>(st.st_ino) == dirs[d].ino;
}

fs::UniqueFd openScannedDir(const DirTable& dirs, std::uint32_t d) {
    const std::string path = dirs.path(d);
    fs::UniqueFd fd = openOrThrow(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd && !failingAt(path, [&] { return isScannedDir(dirs, d, fd.get()); }))
        return fs::UniqueFd();
    return fd;
}

namespace {

// The file opened as `fd` if it is the entry's scanned file, else an empty handle.
fs::UniqueFd ifScanned(fs::UniqueFd fd, const FileRec& r) {
    if (!fd)
        return fd;
    const struct stat st = fs::statOpen(fd.get());
    if (!S_ISREG(st.st_mode) || fs::identityOf(st) != r.id)
        return fs::UniqueFd();
    return fd;
}

constexpr int kFileFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

} // namespace

fs::UniqueFd openScannedFile(const FileTable& table, const FileRec& r) {
    const std::string path = table.FullPath(r);
    return failingAt(path, [&] { return ifScanned(openOrThrow(path, kFileFlags), r); });
}

fs::UniqueFd openScannedFileIn(int dirFd, const FileTable& table, const FileRec& r) {
    try {
        fs::UniqueFd fd = fs::openNoLinks(dirFd, table.name(r), kFileFlags);
        if (!fd && !leadsElsewhere(errno))
            throw EInOutError(errno);
        return ifScanned(std::move(fd), r);
    } catch (const EInOutError& e) {
        throw e.at(table.FullPath(r)); // named as the open from "/" would name it
    }
}

namespace {

// Why a path does not lead to its file, from the errno of the failed step.
RemovalSkip skipFor(int code) {
    if (code == ENOENT)
        return {RemovalSkip::Reason::Vanished};
    if (leadsElsewhere(code))
        return {RemovalSkip::Reason::Changed};
    return {RemovalSkip::Reason::Failed, code};
}

} // namespace

HeldFile holdScannedFile(const FileTable& table, const FileRec& r, const OwnChanges& own) {
    HeldFile held;
    try {
        held.dir = openScannedDir(table.dirs, r.dir);
    } catch (const EInOutError& e) {
        held.why = skipFor(e.code());
        return held;
    }
    if (!held.dir)
        return held; // the path now leads through a link or to another directory
    held.name = table.name(r);
    fs::UniqueFd file = fs::openEntryPath(held.dir.get(), held.name.c_str());
    if (!file) {
        held.why = skipFor(errno);
        return held;
    }
    struct stat st;
    try {
        st = fs::statOpen(file.get());
    } catch (const EInOutError& e) {
        held.why = skipFor(e.code());
        return held;
    }
    held.now = fs::identityOf(st);
    if (S_ISREG(st.st_mode) && own.unchanged(r.id, held.now))
        held.file = std::move(file);
    return held;
}

fs::UniqueFd openHeldForReading(const HeldFile& held) {
    fs::UniqueFd fd = fs::openEntryForReading(held.dir.get(), held.name.c_str());
    if (fd && !fs::sameOpenFile(fd.get(), held.file.get())) {
        errno = ELOOP;
        return fs::UniqueFd();
    }
    return fd;
}

} // namespace zembra

/*
 * Tests entries and descriptors against a recorded identity using a fresh stat; after a mismatch,
 * whyNotScanned stats the entry again to tell why.
 */
#include "fs_checks.h"

#include "fs.h"

#include <cerrno>

namespace zembra::fs {

bool sameContents(const struct stat& st, const FileIdentity& id) {
    return S_ISREG(st.st_mode) && identityOf(st).sameContents(id);
}

bool entryHolds(int dirFd, const char* name, const FileIdentity& id) {
    struct stat st;
    return statEntry(dirFd, name, st) && sameContents(st, id);
}

bool openFileIs(int fd, const FileIdentity& id) {
    struct stat st;
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && identityOf(st) == id;
}

Outcome whyNotScanned(int dirFd, const char* name) {
    struct stat st;
    // errno means something only once statEntry has failed; any failure but ENOENT, such as
    // EACCES, counts as Changed.
    if (!statEntry(dirFd, name, st) && errno == ENOENT)
        return {Outcome::Status::Vanished};
    return {Outcome::Status::Changed};
}

} // namespace zembra::fs

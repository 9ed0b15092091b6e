#pragma once

// The checks that every step moving, linking or sharing a scanned file makes, each named for
// what it proves.

#include "file_identity.h"
#include "fs_outcome.h"

#include <sys/stat.h>

namespace zembra::fs {

// Whether `st` is the scanned regular file with its contents as scanned. A rename or a new
// link moves a file's change time and nothing else, so this leaves it out: it serves after
// such a step of our own, where entryIs (the whole identity) served before it.
bool sameContents(const struct stat& st, const FileIdentity& id);
// sameContents for the entry `name` of an open directory, not following a link.
bool entryHolds(int dirFd, const char* name, const FileIdentity& id);
// Whether an open descriptor is the scanned regular file, its whole identity unchanged.
bool openFileIs(int fd, const FileIdentity& id);
// Why the entry is not the scanned file: Vanished when it is gone, else Changed.
Outcome whyNotScanned(int dirFd, const char* name);

} // namespace zembra::fs

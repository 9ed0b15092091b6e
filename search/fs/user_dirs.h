#pragma once

// The user's own directories as the desktop's conventions place them: the home, and the
// directories made below it for the user's files (the trash, the kept reports), made only
// where the user owns the way, so that root with another user's $HOME (sudo -E, su -m) leaves
// nothing there that that user could then not write into.

#include "fs.h"

#include <string>
#include <sys/types.h>

namespace zembra::fs {

bool isAbsolutePath(const char* path);
// $HOME when it is absolute, else the home the password database gives; empty when neither.
std::string homeDirectory();
// The path of the directory holding `path`; "/" for a name directly in it.
std::string parentOf(const std::string& path);
bool ownedBy(int fd, uid_t uid);
// Makes the directory `name` (0700) in `parentFd` only if the parent is the user's own.
// Whether it was there already shows when it is opened.
void makeDirIfOwned(int parentFd, const char* name, uid_t uid);
// `path` as a directory (O_PATH), made (0700) with whatever of it is missing, each missing part
// only in a directory of the user's own; an empty handle, errno set, when it cannot be.
UniqueFd makeDirs(const std::string& path, uid_t uid);

} // namespace zembra::fs

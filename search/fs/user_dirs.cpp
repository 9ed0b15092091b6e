/*
 * Finds the user's home and opens directories below it: makeDirs climbs with parentOf until an
 * ancestor opens, then comes back down, making and opening each missing level through the handle
 * of the one above.
 */
#include "user_dirs.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace zembra::fs {

namespace {

constexpr int kWalkFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

} // namespace

bool isAbsolutePath(const char* path) {
    return path != nullptr && path[0] == '/';
}

std::string homeDirectory() {
    const char* home = std::getenv("HOME");
    if (isAbsolutePath(home))
        return home;
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* found = nullptr;
    // A user without an entry yields 0 with `found` null, so both are tested.
    if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found) != 0 || found == nullptr ||
        !isAbsolutePath(found->pw_dir))
        return {};
    return found->pw_dir;
}

std::string parentOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

bool ownedBy(int fd, uid_t uid) {
    struct stat st {};
    return statOpenFile(fd, st) && st.st_uid == uid;
}

void makeDirIfOwned(int parentFd, const char* name, uid_t uid) {
    if (ownedBy(parentFd, uid))
        ::mkdirat(parentFd, name, 0700);
}

UniqueFd makeDirs(const std::string& path, uid_t uid) {
    UniqueFd fd(::open(path.c_str(), kWalkFlags));
    // Only a missing path is worth climbing for: any other failure goes back with its errno, and
    // "/" ends the recursion.
    if (fd || errno != ENOENT || path == "/")
        return fd;
    UniqueFd parent = makeDirs(parentOf(path), uid);
    if (!parent)
        return parent;
    const std::string name = path.substr(path.find_last_of('/') + 1);
    makeDirIfOwned(parent.get(), name.c_str(), uid);
    // This open decides the outcome, as mkdirat's result is dropped: a directory another process
    // made meanwhile serves as well.
    return UniqueFd(::openat(parent.get(), name.c_str(), kWalkFlags));
}

} // namespace zembra::fs

#include "removal_lock.h"

#include "stop.h"

#include <cerrno>

namespace zembra {

namespace {

// Short enough that a stop is seen well within 100 ms.
constexpr int kPollMs = 20;
// Waits shorter than this (another run's last few removals) pass unmentioned.
constexpr int kNoticeAfterMs = 500;

// The lock file in the first of the directories that serves. When none does, `error` is
// what the first that is there met (EPERM: not a directory shared by all), ENOENT only when
// none is there.
fs::UniqueFd openLock(int& error) {
    error = ENOENT;
    for (const char* dir : kRemovalLockDirs) {
        fs::UniqueFd d = fs::openSharedDirectory(dir);
        if (!d) {
            if (error == ENOENT)
                error = errno;
            continue;
        }
        fs::UniqueFd fd = fs::openLockFile(d.get(), kRemovalLockName);
        error = fd ? 0 : errno;
        return fd;
    }
    return fs::UniqueFd();
}

} // namespace

RemovalLock RemovalLock::take(Display& display) {
    int error = 0;
    fs::UniqueFd fd = openLock(error);
    if (!fd)
        return RemovalLock(fs::UniqueFd(), error);
    bool told = false;
    try {
        for (int waited = 0; !fs::tryLock(fd.get()); waited += kPollMs) {
            if (errno != EWOULDBLOCK)
                return RemovalLock(fs::UniqueFd(), errno);
            if (!told && waited >= kNoticeAfterMs) {
                display.waitingForLock(true);
                told = true;
            }
            throwIfStopped(display);
            display.keepAlive();
            fs::sleepMs(kPollMs);
        }
    } catch (...) {
        if (told)
            display.waitingForLock(false);
        throw;
    }
    if (told)
        display.waitingForLock(false);
    return RemovalLock(std::move(fd), 0);
}

} // namespace zembra

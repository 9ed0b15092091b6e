#pragma once

#include "display.h"
#include "fs.h"

#include <utility>

namespace zembra {

// One removal pass at a time on a machine, so that a second run's kept-copy checks see what
// the first removed: each pass holds an exclusive flock on one well-known file while it
// removes. The file lies in /run/lock, or in /tmp where that is missing: directories that
// every user may create files in, owned by root and sticky, so that no user can remove or
// replace another's file there. A lock file that another user made unusable (a link, a FIFO,
// a file only its owner may open) is no reason to remove files unserialised: the pass then
// removes nothing and says why.
class RemovalLock {
  public:
    // Takes the lock, waiting as long as another run holds it. Once the wait has lasted a
    // moment the display is told (waitingForLock), and told again when it ends; meanwhile
    // it is kept alive and asked whether to stop (throws RunStopped). Returns a lock that
    // is not held, with the errno of the failure, when the lock file cannot be used.
    static RemovalLock take(Display& display);

    bool held() const { return static_cast<bool>(fd_); }
    int error() const { return error_; }

  private:
    RemovalLock(fs::UniqueFd fd, int error) : fd_(std::move(fd)), error_(error) {}

    fs::UniqueFd fd_;
    int error_ = 0;
};

// Where the lock is taken: the first of /run/lock and /tmp that is such a directory.
inline constexpr const char* kRemovalLockDirs[] = {"/run/lock", "/tmp"};
inline constexpr const char* kRemovalLockName = "zembra-removal.lock";

} // namespace zembra

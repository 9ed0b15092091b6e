#pragma once

#include "display.h"

#include <exception>

namespace zembra {

// The user asked the run to stop. Thrown where the run polls for it (where it keeps the
// display alive, per read block on worker threads, between two removals); it is not an
// error: what was reported stays reported and nothing more is removed.
class RunStopped : public std::exception {
  public:
    const char* what() const noexcept override { return "stopped"; }
};

inline void throwIfStopped(const Display& display) {
    if (display.stopRequested())
        throw RunStopped();
}

} // namespace zembra

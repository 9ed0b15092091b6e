#pragma once

#include "display.h"

#include <algorithm>
#include <cstdint>
#include <exception>

namespace zembra {

// The user asked the run to stop. Thrown where the run polls for it (where it keeps the
// display alive, per read block on worker threads, between two removals); it is not an
// error: what was reported stays reported and nothing more is removed.
class RunStopped : public std::exception {
  public:
    const char* what() const noexcept override { return "stopped"; }
};

inline void throwIfStopped(const StopToken& stop) {
    if (stop.stopRequested())
        throw RunStopped();
}

// Keeps the display alive and polls it for a stop: what a long step of the run does between
// two pieces of its work.
inline void keepAliveOrStop(Display& display) {
    display.keepAlive();
    throwIfStopped(display);
}

// The display to hand to a long step that keeps a display alive but knows nothing of stops
// (the reading of a listing, of a file's blocks): it keeps the run's display alive and throws
// RunStopped there once the run is to stop. It shows nothing else.
class StopPolling final : public NullDisplay {
  public:
    explicit StopPolling(Display& run) : run_(run) {}
    void keepAlive() override { keepAliveOrStop(run_); }
    bool stopRequested() const override { return run_.stopRequested(); }

  private:
    Display& run_;
};

// std::sort that asks the stop token every few thousand comparisons whether the run is to stop,
// and throws RunStopped then, leaving the range in no particular order.
template <class It, class Less>
void sortOrStop(It first, It last, Less less, const StopToken& stop) {
    std::uint32_t compared = 0;
    std::sort(first, last, [&](const auto& a, const auto& b) {
        if ((++compared & 0xfff) == 0 && stop.stopRequested())
            throw RunStopped();
        return less(a, b);
    });
}

// std::sort on the display's own thread, for a range that may hold millions: keeps the display
// alive and polls it for a stop every few thousand comparisons (RunStopped, the range then in
// no particular order).
template <class It, class Less>
void sortKeepingAlive(It first, It last, Less less, Display& display) {
    std::uint32_t compared = 0;
    std::sort(first, last, [&](const auto& a, const auto& b) {
        if ((++compared & 0xfff) == 0)
            keepAliveOrStop(display);
        return less(a, b);
    });
}

} // namespace zembra

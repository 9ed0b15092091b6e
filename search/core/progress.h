#pragma once

#include <cstdint>

namespace zembra {

// The stages of a run, in the order they come. A run stopped by its user ended in one of them.
enum class Stage : std::uint8_t {
    Scan,    // listing the registered directories into the table
    Order,   // putting the table in the mode's order
    Compare, // settling the groups of equal size (and name) ahead of the walk
    Walk,    // the pair walk: the pair lines
    Plan,    // the removal plan
    Remove,  // the removals
};

// How far a run has come, told as facts; each front end makes its own texts of them (the
// window its caption, counter label and progress bar).
class Progress {
  public:
    virtual ~Progress() = default;

    // A stage begins; the ones a run has no work for are passed over.
    virtual void stageBegins(Stage) {}
    // The scan has found `count` files so far, across every slot of the run.
    virtual void filesFound(int count) = 0;
    // The last slot is scanned; the ordering comes next.
    virtual void scanEnded() = 0;
    // The pair walk stands at `k` of the last index `n` (n is the table's count - 1).
    virtual void setCounter(int k, int n) = 0;
    virtual void setProgressRange(int minimum, int maximum) = 0;
    virtual void setProgress(int position) = 0;
    // The pass has taken a step: a window shows its new state now, without taking input.
    virtual void repaint() = 0;
    // A long step is under way (a big directory, the ordering, a big file): a point where the
    // run may be stopped (stop.h's keepAliveOrStop and StopPolling) and where a display that
    // shares the run's thread could catch up. Called often, so it must be cheap when nothing
    // is due.
    virtual void keepAlive() {}
};

} // namespace zembra

#pragma once

namespace zembra {

// Whether the user asked the run to stop: the one thing the run's worker threads see of its
// front end. Asked from any thread, often, so an answer must be thread-safe and cheap.
class StopToken {
  public:
    virtual ~StopToken() = default;
    virtual bool stopRequested() const { return false; }
    // Whether stopRequested would wait now, as it does while a question of the front end's
    // holds the run: what the caller has in hand it finishes or puts back first.
    virtual bool wouldWait() const { return false; }
};

} // namespace zembra

#pragma once

namespace zembra {

// Whether the user asked the run to stop: the one thing the run's worker threads see of its
// front end. Asked from any thread, often, so an answer must be thread-safe and cheap.
class StopToken {
  public:
    virtual ~StopToken() = default;
    virtual bool stopRequested() const { return false; }
};

} // namespace zembra

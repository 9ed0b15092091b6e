#pragma once

#include "io_error.h"

#include <QThread>

#include <functional>
#include <optional>

namespace zembra::window {

// The thread a run from the window works on, one phase at a time (the search, then the
// removals), as Qt's threaded examples keep their work off the window's thread: the window
// starts a phase and hears of its end by the finished signal, queued to its own thread, and
// only then reads how it ended. The phase talks to the window through a display that is safe
// from any thread, and asks it whether to stop through an atomic flag.
class RunThread : public QThread {
    Q_OBJECT

  public:
    enum class End { Completed, Stopped, Failed };

    using QThread::QThread;
    // Waits for a phase under way; its display must have asked it to stop first.
    ~RunThread() override;

    // Starts `phase` on the thread; not while a phase runs.
    void startPhase(std::function<void()> phase);

    // How the last phase ended, and the error that ended it: read after finished.
    End end() const { return end_; }
    const std::optional<EInOutError>& error() const { return error_; }

  protected:
    void run() override;

  private:
    std::function<void()> phase_;
    End end_ = End::Completed;
    // An error crosses to the window's thread as a value.
    std::optional<EInOutError> error_;
};

} // namespace zembra::window

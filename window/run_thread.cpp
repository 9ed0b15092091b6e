#include "run_thread.h"

#include "quit_signals.h"

#include "stop.h"

#include <cerrno>
#include <new>

namespace zembra::window {

RunThread::~RunThread() {
    wait();
}

void RunThread::startPhase(std::function<void()> phase) {
    // The last phase's finished signal may come before its thread is quite done.
    wait();
    phase_ = std::move(phase);
    end_ = End::Completed;
    error_.reset();
    start();
}

void RunThread::run() {
    // The quit signals go to the window's thread, never to this one or the workers it starts.
    QuitSignals::leaveToOtherThreads();
    try {
        phase_();
    } catch (const RunStopped&) {
        end_ = End::Stopped;
    } catch (const EInOutError& e) {
        end_ = End::Failed;
        error_ = e;
    } catch (const std::bad_alloc&) {
        // Out of memory in the window's own part of the phase.
        end_ = End::Failed;
        error_ = EInOutError(ENOMEM);
    } catch (...) {
        // Whatever else escapes a phase is a failure of the run, not of the program: it ends
        // the run with the error box and the way back, as an I/O error does.
        end_ = End::Failed;
        error_ = EInOutError(EIO);
    }
}

} // namespace zembra::window

/*
 * Carries quit signals from a handler into Qt's event loop through a pipe: the handler writes the
 * signal number as one byte, the notifier wakes readPending, and that emits received. SIGTERM, 15
 * on Linux, thus arrives as received(15).
 */
#include "quit_signals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <pthread.h>
#include <tuple>
#include <unistd.h>

namespace zembra::window {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

// The pipe from the handler, which may only write, to the window's thread. A handler has
// nowhere else to find it.
int pipeEnds[2] = {-1, -1};

extern "C" void onQuitSignal(int signal) {
    // The handler may interrupt code that is about to check errno, which a failed write would
    // change.
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &byte, 1);
    errno = saved;
}

} // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {
    static_assert(std::size(kSignals) == std::tuple_size_v<decltype(before_)>);
    // Without O_NONBLOCK, readPending would block once the pipe is empty, and a full pipe would
    // hang the handler.
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        return; // the signals keep their default: the program ends as before
    notifier_ = std::make_unique<QSocketNotifier>(pipeEnds[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &QuitSignals::readPending);
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &action, &before_[i]);
}

QuitSignals::~QuitSignals() {
    if (!notifier_)
        return;
    // The old handlers return before the pipe closes, so a late signal cannot write to a closed
    // descriptor; the notifier also goes before its descriptor.
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &before_[i], nullptr);
    notifier_.reset();
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
}

void QuitSignals::leaveToOtherThreads() {
    sigset_t quit;
    sigemptyset(&quit);
    for (int signal : kSignals)
        sigaddset(&quit, signal);
    ::pthread_sigmask(SIG_BLOCK, &quit, nullptr);
}

void QuitSignals::readPending() {
    unsigned char byte = 0;
    while (::read(pipeEnds[0], &byte, 1) == 1)
        emit received(byte);
}

} // namespace zembra::window

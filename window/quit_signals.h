#pragma once

#include <QObject>

#include <array>
#include <csignal>
#include <memory>

class QSocketNotifier;

namespace zembra::window {

// SIGTERM, SIGHUP (a logout) and SIGINT, turned into a signal of the window's thread: the
// program then ends as the user would end it, its run stopped as はい stops it, rather than
// being killed midway through a removal with its report only in the pane. One instance at a
// time; the handlers it replaces come back when it goes.
class QuitSignals : public QObject {
    Q_OBJECT

  public:
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

    // Leaves the three signals to the other threads of the process, the window's among them:
    // called by a thread that starts workers, which inherit it. A worker may give itself a
    // descriptor table of its own without the pipe the handler writes to, and a signal taken
    // there would be lost.
    static void leaveToOtherThreads();

  signals:
    void received(int signal);

  private:
    void readPending();

    std::unique_ptr<QSocketNotifier> notifier_;
    std::array<struct sigaction, 3> before_{}; // SIGTERM, SIGHUP, SIGINT as they were
};

} // namespace zembra::window

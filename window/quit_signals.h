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

  signals:
    void received(int signal);

  private:
    void readPending();

    std::unique_ptr<QSocketNotifier> notifier_;
    std::array<struct sigaction, 3> before_{}; // SIGTERM, SIGHUP, SIGINT as they were
};

} // namespace zembra::window

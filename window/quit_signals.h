#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace zembra::window {

// SIGTERM, SIGHUP (a logout) and SIGINT, turned into a signal of the window's thread: the
// program then ends as the user would end it, its run stopped as はい stops it, rather than
// being killed midway through a removal with its report only in the pane. One instance at a
// time; the handlers stay the default ones until it is made, and become them again when it
// goes.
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
};

} // namespace zembra::window

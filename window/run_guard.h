#pragma once

#include <QObject>

class QWidget;

namespace zembra::window {

// Held for the length of a run, which holds the UI thread. Mouse and key input given
// meanwhile is discarded rather than queued, so that no click lands after the run on a
// window that has changed under it, and the guarded window refuses to close until the
// run is over.
class RunGuard : public QObject {
    Q_OBJECT

  public:
    explicit RunGuard(QWidget& window);
    ~RunGuard() override;
    RunGuard(const RunGuard&) = delete;
    RunGuard& operator=(const RunGuard&) = delete;

    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget& window_;
};

// Whether the event is input from the user: mouse, wheel, key, touch, tablet, shortcut.
bool isUserInput(const QEvent& event);

} // namespace zembra::window

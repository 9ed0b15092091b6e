#pragma once

#include "stop_token.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>

class QWidget;

namespace zembra::window {

struct Dialogs;

// Held for the length of a run, which works on a thread of its own. Mouse and key input to the
// window meanwhile is discarded, as the window takes none during a run, so that no click
// changes what the run works on, and the guarded window does not close. Only the gestures that
// would close the window (Esc, the close box, the window's close button) get through: they ask
// whether to stop the run, without holding it. The question box and a dialog of the run's
// own take their input as usual. The answer はい is the run's stop token.
class RunGuard : public QObject, public StopToken {
    Q_OBJECT

  public:
    // Whether the event is the user pressing the window's close button.
    using CloseButtonPress = std::function<bool(QObject* watched, QEvent* event)>;

    // The question asked, kStopQuestion by default.
    using Question = std::function<QString()>;

    RunGuard(QWidget& window, const Dialogs& dialogs, CloseButtonPress pressesCloseButton,
             Question question = {});
    ~RunGuard() override;
    RunGuard(const RunGuard&) = delete;
    RunGuard& operator=(const RunGuard&) = delete;

    bool eventFilter(QObject* watched, QEvent* event) override;

    // Whether the user answered はい. Safe from any thread.
    bool stopRequested() const override { return stop_.load(std::memory_order_relaxed); }
    // Stops the run without a question: the window is going away under it.
    void stopNow() { stop_.store(true, std::memory_order_relaxed); }
    // Takes an open question away unanswered: the run's own dialog asks what it asked.
    void withdrawQuestion();
    // An open question asks anew what the run would now be stopped in (the removals begun).
    void rephraseQuestion();

  private:
    bool isStopGesture(QObject* watched, QEvent* event) const;
    bool takesInput(QObject* watched) const;
    void askToStop();
    void answered(bool yes);

    QWidget& window_;
    const Dialogs& dialogs_;
    CloseButtonPress pressesCloseButton_;
    Question questionText_;
    QPointer<QWidget> question_;
    bool asking_ = false;
    bool running_ = true;
    std::atomic<bool> stop_{false};
};

// Whether the event is input from the user: mouse, wheel, key, touch, tablet, shortcut.
bool isUserInput(const QEvent& event);

} // namespace zembra::window

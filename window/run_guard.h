#pragma once

#include "stop_token.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

class QWidget;

namespace zembra::window {

struct Dialogs;

// Held for the length of a run, which works on a thread of its own. Mouse and key input to the
// window meanwhile is discarded, as the window takes none during a run, so that no click
// changes what the run works on, and the guarded window does not close. Only the gestures that
// would close the window (Esc, the close box, the window's close button) get through: they ask
// whether to stop the run. The question holds the run until it is answered: the search goes
// on to its end, but nothing comes after it (holdUntilAnswered, whenAnswered), so that no
// removal starts or goes on past the file in hand on an answer not given. The question box
// and a dialog of the run's own take their input as usual. The answer はい is the run's stop
// token.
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
    // Whether a question is open, which holdUntilAnswered would wait for. Safe from any thread.
    bool asking() const { return asking_.load(std::memory_order_relaxed); }
    // Stops the run without a question: the window is going away under it.
    void stopNow();
    // Takes an open question away unanswered: the run has ended under it.
    void withdrawQuestion();
    // From the run's thread: waits while a question is open, then says whether to stop.
    bool holdUntilAnswered() const;
    // From the window's thread: `then` once no question is open, at once when none is.
    void whenAnswered(std::function<void()> then);

  private:
    bool isStopGesture(QObject* watched, QEvent* event) const;
    bool takesInput(QObject* watched) const;
    void askToStop();
    void answered(bool yes);

    QWidget& window_;
    const Dialogs& dialogs_;
    CloseButtonPress pressesCloseButton_;
    Question questionText_;
    // Sets whether a question is open, waking a run held by it.
    void setAsking(bool asking);

    QPointer<QWidget> question_;
    std::atomic<bool> asking_{false};
    bool running_ = true;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    mutable std::condition_variable answered_;
    std::function<void()> whenAnswered_;
};

// Whether the event is input from the user: mouse, wheel, key, touch, tablet, shortcut.
bool isUserInput(const QEvent& event);

} // namespace zembra::window

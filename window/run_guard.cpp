#include "run_guard.h"

#include "dialogs.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace zembra::window {

// Painting, timers and Close are not listed, so the window goes on drawing. Shortcuts arrive as
// events of their own, so holding back key presses alone would not stop them.
bool isUserInput(const QEvent& event) {
    switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
    case QEvent::HoverLeave:
    case QEvent::ToolTip:
        return true;
    default:
        return false;
    }
}

RunGuard::RunGuard(QWidget& window, const Dialogs& dialogs, CloseButtonPress pressesCloseButton,
                   Question question)
    : window_(window), dialogs_(dialogs), pressesCloseButton_(std::move(pressesCloseButton)),
      questionText_(std::move(question)) {
    QCoreApplication::instance()->installEventFilter(this);
}

RunGuard::~RunGuard() {
    // Cleared first, so nothing that happens while the question is deleted can ask again or set
    // the flag.
    running_ = false;
    withdrawQuestion();
    QCoreApplication::instance()->removeEventFilter(this);
}

bool RunGuard::eventFilter(QObject* watched, QEvent* event) {
    if (isStopGesture(watched, event)) {
        // The window stays open whatever the answer; a key or click is spent here, not
        // handed on to the widgets around it.
        event->setAccepted(event->type() != QEvent::Close);
        // One question at a time, none once the stop is decided, and none over a dialog
        // of the run, which has a way out of its own.
        if (running_ && !asking_ && !stopRequested() &&
            QApplication::activeModalWidget() == nullptr)
            askToStop();
        return true;
    }
    return isUserInput(*event) && !takesInput(watched);
}

bool RunGuard::isStopGesture(QObject* watched, QEvent* event) const {
    if (event->type() == QEvent::Close)
        return watched == &window_;
    if (!watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != &window_)
        return false;
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The keypad flag is ignored, but Escape with Shift, Ctrl or Alt is not a stop gesture.
        if (key->key() == Qt::Key_Escape &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier)
            return true;
    }
    return pressesCloseButton_(watched, event);
}

bool RunGuard::takesInput(QObject* watched) const {
    // A native window hands its input on to its widgets, which are judged one by one.
    if (qobject_cast<QWindow*>(watched) != nullptr)
        return true;
    // An action's shortcut comes to the action: it takes the input of the widgets it is on.
    if (const auto* action = qobject_cast<QAction*>(watched)) {
        const QList<QObject*> on = action->associatedObjects();
        return std::any_of(on.begin(), on.end(),
                           [this](QObject* o) { return o->isWidgetType() && takesInput(o); });
    }
    if (!watched->isWidgetType())
        return false;
    const QWidget* top = static_cast<QWidget*>(watched)->window();
    return top != &window_ && (top == question_ || top == QApplication::activeModalWidget());
}

void RunGuard::askToStop() {
    setAsking(true);
    const QString question = questionText_ ? questionText_() : kStopQuestion;
    QWidget* box =
        dialogs_.askToStop(&window_, question, [guard = QPointer<RunGuard>(this)](bool yes) {
            if (guard != nullptr)
                guard->answered(yes);
        });
    if (asking_)
        question_ = box;
}

void RunGuard::answered(bool yes) {
    if (!asking_)
        return; // taken away before it was answered
    question_ = nullptr;
    if (yes && running_)
        stop_.store(true, std::memory_order_relaxed);
    setAsking(false);
}

void RunGuard::withdrawQuestion() {
    setAsking(false);
    delete question_.data();
}

void RunGuard::stopNow() {
    const std::lock_guard lock(mutex_);
    stop_.store(true, std::memory_order_relaxed);
    answered_.notify_all();
}

void RunGuard::setAsking(bool asking) {
    {
        const std::lock_guard lock(mutex_);
        asking_.store(asking, std::memory_order_relaxed);
    }
    if (asking)
        return;
    answered_.notify_all();
    // Goes on from the window's event loop, not from within the box's own signal.
    if (auto then = std::exchange(whenAnswered_, nullptr))
        QMetaObject::invokeMethod(this, std::move(then), Qt::QueuedConnection);
}

bool RunGuard::holdUntilAnswered() const {
    // The window's own thread answers the question: it never waits for it.
    if (QThread::currentThread() == thread())
        return stopRequested();
    std::unique_lock lock(mutex_);
    answered_.wait(lock, [this] { return !asking_ || stopRequested(); });
    return stopRequested();
}

void RunGuard::whenAnswered(std::function<void()> then) {
    if (!asking_) {
        then();
        return;
    }
    whenAnswered_ = std::move(then);
}

} // namespace zembra::window

#include "run_guard.h"

#include "dialogs.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace zembra::window {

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
    asking_ = true;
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
    asking_ = false;
    question_ = nullptr;
    if (yes && running_)
        stop_.store(true, std::memory_order_relaxed);
}

void RunGuard::rephraseQuestion() {
    auto* box = qobject_cast<QMessageBox*>(question_.data());
    if (box != nullptr && questionText_)
        box->setText(questionText_());
}

void RunGuard::withdrawQuestion() {
    asking_ = false;
    delete question_.data();
}

} // namespace zembra::window

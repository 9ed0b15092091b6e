#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QFileDialog;
class QMessageBox;
class QWidget;

namespace zembra::window {

class PlanDialog;

// Every modal box of the window goes through one of these, so that a test can answer it
// instead of a person.
struct Dialogs {
    // The one-button message box.
    std::function<void(QWidget* parent, const QString& text)> message;
    // The error box; `text` already carries its closing full stop.
    std::function<void(QWidget* parent, const QString& text)> error;
    // The save dialog: offers `offered` and returns the confirmed name, or nothing when
    // the user cancelled.
    std::function<std::optional<QString>(QWidget* parent, const QString& offered)> saveFileName;
    // The plan dialog, shown modally; it is left later, with a choice or without one, and
    // tells so by its finished signal. It may also be left before this returns.
    std::function<void(PlanDialog& dialog)> showPlan;
    // The question whether to stop the run. It must not hold the run: it shows the question
    // and returns at once, and `answered` is called later with the answer (true: はい). It
    // returns the box while it is open, so that a run that ends first can take it away.
    std::function<QWidget*(QWidget* parent, std::function<void(bool yes)> answered)> askToStop;
};

// The real boxes, shown modally.
Dialogs platformDialogs();

// The boxes as the real hooks build them, unshown, so their make-up can be checked.
std::unique_ptr<QMessageBox> makeMessageBox(QWidget* parent, const QString& text);
std::unique_ptr<QMessageBox> makeErrorBox(QWidget* parent, const QString& text);
std::unique_ptr<QFileDialog> makeSaveDialog(QWidget* parent, const QString& offered);
std::unique_ptr<QMessageBox> makeStopQuestion(QWidget* parent);

// The stop question's text.
inline const QString kStopQuestion = QStringLiteral("検索を中止しますか?");

} // namespace zembra::window

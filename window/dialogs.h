#pragma once

#include "desktop_calls.h"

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
    // A question with はい and いいえ, いいえ the default: true for はい.
    std::function<bool(QWidget* parent, const QString& question)> ask;
    // The plan dialog, shown modally; it is left later, with a choice or without one, and
    // tells so by its finished signal. It may also be left before this returns.
    std::function<void(PlanDialog& dialog)> showPlan;
    // The question whether to stop the run (kStopQuestion, or kStopRemovalQuestion during the
    // removals). It must not wait for the answer: it shows the question and returns at once,
    // and `answered` is called later with the answer (true: はい); the run guard holds the run
    // meanwhile. It returns the box while it is open, so that a run that ends first can take it
    // away.
    std::function<QWidget*(QWidget* parent, const QString& question,
                           std::function<void(bool yes)> answered)>
        askToStop;
    // A file opened, or shown in its folder, by the desktop (desktop_calls.h).
    DesktopCaller desktop;
};

// The real boxes, shown modally.
Dialogs platformDialogs();

// The boxes as the real hooks build them, unshown, so their make-up can be checked.
std::unique_ptr<QMessageBox> makeMessageBox(QWidget* parent, const QString& text);
std::unique_ptr<QMessageBox> makeErrorBox(QWidget* parent, const QString& text);
std::unique_ptr<QFileDialog> makeSaveDialog(QWidget* parent, const QString& offered);
std::unique_ptr<QMessageBox> makeStopQuestion(QWidget* parent, const QString& question);
std::unique_ptr<QMessageBox> makeQuestion(QWidget* parent, const QString& question);

// The stop question's text, and its text once the removals have begun, which go one file at a
// time: the file in hand is finished first.
inline const QString kStopQuestion = QStringLiteral("検索を中止しますか?");
inline const QString kStopRemovalQuestion =
    QStringLiteral("消去を中止しますか?\n処理中のファイルは、済ませてから止めます。");

} // namespace zembra::window

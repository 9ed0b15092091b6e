#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QFileDialog;
class QMessageBox;
class QWidget;

namespace zembra::window {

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
};

// The real boxes, shown modally.
Dialogs platformDialogs();

// The boxes as the real hooks build them, unshown, so their make-up can be checked.
std::unique_ptr<QMessageBox> makeMessageBox(QWidget* parent, const QString& text);
std::unique_ptr<QMessageBox> makeErrorBox(QWidget* parent, const QString& text);
std::unique_ptr<QFileDialog> makeSaveDialog(QWidget* parent, const QString& offered);

} // namespace zembra::window

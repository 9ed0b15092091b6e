#pragma once

#include "dialogs.h"

#include <QString>

#include <string_view>

class QWidget;

namespace zembra::window {

// The save dialog of the log export. It remembers the name confirmed last and offers it
// at the next export.
class SaveDialog {
  public:
    explicit SaveDialog(const Dialogs& dialogs) : dialogs_(dialogs) {}

    // Shows the dialog; true when the user confirmed a name, which FileName then holds.
    bool Execute(QWidget* parent);
    // Asks whether to replace the file FileName names; true for はい.
    bool askToReplace(QWidget* parent) const;

    QString FileName;

  private:
    const Dialogs& dialogs_;
};

// Saves the report's bytes, exactly as the window holds them, under a name the user picks.
// Cancelling touches nothing. Where `askBeforeReplacing` (the removal options on), a name that
// is taken is replaced only when the user says so; else it is replaced, as it always was.
// Throws EInOutError when the file cannot be created, written or closed.
void exportLog(SaveDialog& dialog, QWidget* parent, std::string_view reportBytes,
               bool askBeforeReplacing);

} // namespace zembra::window

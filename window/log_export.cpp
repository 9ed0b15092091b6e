/*
 * Asks for a file name and writes the report's bytes under it. Nothing is written unless Execute
 * returns true, and a cancelled dialog leaves FileName as it was.
 */
#include "log_export.h"

#include "fs.h"

#include <QFile>

namespace zembra::window {

bool SaveDialog::Execute(QWidget* parent) {
    const std::optional<QString> confirmed = dialogs_.saveFileName(parent, FileName);
    if (!confirmed)
        return false;
    FileName = *confirmed;
    return true;
}

void exportLog(SaveDialog& dialog, QWidget* parent, std::string_view reportBytes) {
    if (!dialog.Execute(parent))
        return;
    // encodeName gives the name in the bytes the file system uses.
    fs::writeWholeFile(QFile::encodeName(dialog.FileName).toStdString(), reportBytes);
}

} // namespace zembra::window

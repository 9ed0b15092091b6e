/*
 * Runs one export of the log from the save dialog to the file: pick a name, ask if it is taken,
 * write.
 */
#include "log_export.h"

#include "fs.h"
#include "kept_reports.h"

#include <QFile>

namespace zembra::window {

bool SaveDialog::Execute(QWidget* parent) {
    const std::optional<QString> confirmed = dialogs_.saveFileName(parent, FileName);
    if (!confirmed)
        return false;
    FileName = *confirmed;
    return true;
}

bool SaveDialog::askToReplace(QWidget* parent) const {
    return dialogs_.ask(parent,
                        QStringLiteral("%1 は既にあります。\n置き換えますか?").arg(FileName));
}

void exportLog(SaveDialog& dialog, QWidget* parent, std::string_view reportBytes,
               bool askBeforeReplacing) {
    if (!dialog.Execute(parent))
        return;
    const std::string path = QFile::encodeName(dialog.FileName).toStdString();
    // FileName already holds the new name here, so answering no writes nothing yet leaves that
    // name as the next export's offer.
    if (askBeforeReplacing && fs::entryExists(path) && !dialog.askToReplace(parent))
        return;
    fs::writeWholeFile(path, reportBytes);
}

} // namespace zembra::window

/*
 * Puts two save entries into a menu once a run has carried out a plan, and exports that run's
 * records when one is chosen. runEnded keeps the records with the run's ending and error text,
 * show adds or removes the actions, and save turns the kept state into bytes for exportLog.
 * Nothing is formatted until an entry is picked.
 */
#include "results_export.h"

#include "decoded_text.h"
#include "error_text.h"
#include "io_error.h"
#include "run_records.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>

namespace zembra::window {

ResultsExport::ResultsExport(QMenu& menu, QAction* before, QWidget& window, const Dialogs& dialogs)
    : QObject(&menu), menu_(menu), before_(before), window_(window), dialogs_(dialogs),
      dialog_(dialogs) {
    csv = new QAction(QStringLiteral("結果を CSV で保存"), &menu);
    json = new QAction(QStringLiteral("結果を JSON で保存"), &menu);
    connect(csv, &QAction::triggered, this, [this] { save(tools::ReportFormat::Csv); });
    connect(json, &QAction::triggered, this, [this] { save(tools::ReportFormat::Json); });
}

void ResultsExport::forget() {
    records_.reset();
    show(false);
}

void ResultsExport::runEnded(std::shared_ptr<const RunRecords> records,
                             const WindowRun::Outcome& outcome, bool optionsOn) {
    // Records on which planned() was never called are dropped here, so a run that ended before its
    // removals offers nothing.
    records_ = records != nullptr && records->carriedOut() ? std::move(records) : nullptr;
    using Ending = tools::ScriptReport::Ending;
    how_ = outcome.end == WindowRun::End::Stopped  ? Ending::Stopped
           : outcome.end == WindowRun::End::Failed ? Ending::Error
                                                   : Ending::Completed;
    // As zembra-run tells an error that ended its run: the error box's text.
    error_ = outcome.error ? errorBoxText(*outcome.error) : std::string();
    show(optionsOn);
}

void ResultsExport::optionsChanged(bool optionsOn) {
    show(optionsOn);
}

void ResultsExport::show(bool optionsOn) {
    // Out of the menu while hidden, so that the menu holds what it always held.
    const bool shown = records_ != nullptr && optionsOn;
    // Inserting csv first, each before the same action, keeps CSV above JSON; an entry already in
    // the menu stays where it is.
    for (QAction* action : {csv, json}) {
        if (!shown)
            menu_.removeAction(action);
        else if (!menu_.actions().contains(action))
            menu_.insertAction(before_, action);
    }
}

bool ResultsExport::offered() const {
    return menu_.actions().contains(csv) && menu_.actions().contains(json);
}

void ResultsExport::save(tools::ReportFormat format) {
    if (records_ == nullptr)
        return;
    // completeBaseName drops the directory and only the last suffix: with "a.b.csv" in the dialog,
    // a JSON save proposes "a.b.json".
    const QString base = dialog_.FileName.isEmpty()
                             ? QStringLiteral("zembra-results")
                             : QFileInfo(dialog_.FileName).completeBaseName();
    dialog_.FileName = base + (format == tools::ReportFormat::Json ? QStringLiteral(".json")
                                                                   : QStringLiteral(".csv"));
    try {
        exportLog(dialog_, &window_, records_->records(format, how_, error_),
                  /*askBeforeReplacing=*/true);
    } catch (const EInOutError& e) {
        // records_ is untouched by a failure, so the same entry can be chosen again.
        dialogs_.error(&window_, decodedText(errorBoxText(e)));
    }
}

} // namespace zembra::window

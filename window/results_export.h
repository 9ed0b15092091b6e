#pragma once

// FILE > 結果を CSV で保存 / 結果を JSON で保存: what became of the files of the last run, as
// zembra-run --format csv|json records it (run_records.h), saved under a name the user picks.
// Offered only after a run that carried out removals with 「消去の前に確認する」 or
// 「ごみ箱を使う」 on, and only while one of them is on: with both off the menu is as it always
// was.

#include "log_export.h"
#include "script_report.h"
#include "window_run.h"

#include <QObject>

#include <memory>
#include <string>

class QAction;
class QMenu;
class QWidget;

namespace zembra::window {

class RunRecords;

class ResultsExport : public QObject {
    Q_OBJECT

  public:
    // The two entries go into `menu` before `before` while they are offered.
    ResultsExport(QMenu& menu, QAction* before, QWidget& window, const Dialogs& dialogs);

    // A run begins, or the window starts over: the last run's records go.
    void forget();
    // A run has ended as `outcome` says; `records` is nothing where the run kept none.
    void runEnded(std::shared_ptr<const RunRecords> records, const WindowRun::Outcome& outcome,
                  bool optionsOn);
    // The options changed: the entries show only while one of them is on.
    void optionsChanged(bool optionsOn);

    // Offered: in the menu.
    bool offered() const;
    QAction* csv = nullptr;
    QAction* json = nullptr;

  private:
    void save(tools::ReportFormat format);
    void show(bool optionsOn);

    QMenu& menu_;
    QAction* before_;
    QWidget& window_;
    const Dialogs& dialogs_;
    SaveDialog dialog_;
    std::shared_ptr<const RunRecords> records_;
    tools::ScriptReport::Ending how_ = tools::ScriptReport::Ending::Completed;
    std::string error_;
};

} // namespace zembra::window

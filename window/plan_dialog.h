#pragma once

#include "removal.h"
#include "removal_plan.h"
#include "run.h"
#include "run_options.h"

#include <QDialog>
#include <QList>

#include <functional>
#include <map>
#include <optional>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QTreeView;

namespace zembra {
class FileTable;
}

namespace zembra::window {

struct Dialogs;
class PlanModel;
class PlanPreview;

// The look before anything goes: the files of every group of duplicates, those that stay and
// those that go, each of those ticked (but for one whose size no kept file has), with the
// count and total size of what goes. The user takes the tick off what is to stay and chooses:
// 「ごみ箱へ移す」 (the default: Enter in the list), 「完全に消去」, 「リンクに置き換える」 where
// the contents were compared (the ways' table says which ways have a button), or 「やめる」 (Esc,
// the close box), which removes nothing. Enter on a button presses that button; each has its
// accelerator.
//
// To decide, the user may sort the table by any column, narrow it by a filter over the paths,
// tick or untick at once every file of a directory and below it or every file shown, open a
// file or show it in its folder, look into it beside the copy that stays, and save the plan
// as the reports for scripts record it. Each of these has a key, shown in the 操作 menu and in
// the list's context menu.
class PlanDialog : public QDialog {
    Q_OBJECT

  public:
    PlanDialog(QWidget* parent, const Dialogs& dialogs, const FileTable& table,
               const SearchResult& found, CheckMode mode);

    // How the dialog was left: the removal chosen, or nothing for やめる.
    std::optional<RemovalAction> choice() const { return choice_; }
    // The plan less the files the user unticked.
    RemovalPlan tickedPlan() const;
    // Left once: whatever comes after the first choice changes nothing.
    void done(int result) override;

    QTreeView* view = nullptr;
    PlanModel* model = nullptr;
    QLineEdit* filter = nullptr;
    QLabel* filterNote = nullptr; // what is wrong with the filter's pattern
    QLabel* summary = nullptr;
    QLabel* sizeNote = nullptr; // how many files the dialog left unticked for their size
    PlanPreview* preview = nullptr;
    QPushButton* actionsButton = nullptr; // 操作: the menu of every action below
    QPushButton* trashButton = nullptr;
    QPushButton* deleteButton = nullptr;
    QPushButton* linkButton = nullptr; // only where the contents were compared
    QPushButton* cancelButton = nullptr;
    // The button of a way, or nullptr where the dialog does not offer it.
    QPushButton* wayButton(RemovalAction way) const {
        const auto it = buttons_.find(way);
        return it == buttons_.end() ? nullptr : it->second;
    }

    enum class Action {
        ToggleTick,
        UntickFolder,
        TickFolder,
        UntickShown,
        TickShown,
        UntickGroup,
        TickGroup,
        Open,
        ShowFolder,
        Preview,
        SaveCsv,
        SaveJson,
        Filter,
    };
    QAction* action(Action which) const { return actions_.at(which); }

  private:
    void createView();
    QLayout* createFilter();
    QLayout* createButtons(bool contentsCompared);
    void createActions();
    QAction* addAction(Action which, const QString& text, const QKeySequence& key,
                       std::function<void()> act);
    QPushButton* addChoice(const QString& caption, std::optional<RemovalAction> action);
    void showTotals();
    void filterChanged(const QString& text);
    void toggleTick();
    void tickFolder(bool on);
    void tickShown(bool on);
    void openSelected();
    void showSelectedFolder();
    void togglePreview();
    void showPreview();
    void save(bool json);
    bool eventFilter(QObject* watched, QEvent* event) override;

    const Dialogs& dialogs_;
    const FileTable& table_;
    const SearchResult& found_;
    CheckMode mode_;
    std::optional<RemovalAction> choice_;
    bool decided_ = false;
    std::map<RemovalAction, QPushButton*> buttons_;
    std::map<Action, QAction*> actions_;
    QList<QAction*> sortActions_; // by column: Ctrl+1 to Ctrl+6
    QSplitter* split_ = nullptr;  // the list above the preview
    QString savedName_;
};

} // namespace zembra::window

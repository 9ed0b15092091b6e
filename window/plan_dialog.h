#pragma once

#include "removal.h"
#include "removal_plan.h"

#include <QDialog>

#include <map>
#include <optional>

class QLabel;
class QPushButton;
class QTreeView;

namespace zembra {
class FileTable;
}

namespace zembra::window {

class PlanModel;

// The look before anything goes: per group of duplicates the files that stay and the files
// that go, each of those ticked (but for one whose size no kept file has), with the count and
// total size of what goes. The user takes the tick off what is to stay and chooses:
// 「ごみ箱へ移す」 (the default: Enter in the list), 「完全に消去」, 「リンクに置き換える」 where
// the contents were compared (the ways' table says which ways have a button), or 「やめる」 (Esc,
// the close box), which removes nothing. Enter on a button presses that button; each has its
// accelerator.
class PlanDialog : public QDialog {
    Q_OBJECT

  public:
    PlanDialog(QWidget* parent, const FileTable& table, const RemovalPlan& plan,
               bool contentsCompared);

    // How the dialog was left: the removal chosen, or nothing for やめる.
    std::optional<RemovalAction> choice() const { return choice_; }
    // The plan less the files the user unticked.
    RemovalPlan tickedPlan() const;
    // Left once: whatever comes after the first choice changes nothing.
    void done(int result) override;

    QTreeView* view = nullptr;
    PlanModel* model = nullptr;
    QLabel* summary = nullptr;
    QLabel* sizeNote = nullptr; // how many files the dialog left unticked for their size
    QPushButton* trashButton = nullptr;
    QPushButton* deleteButton = nullptr;
    QPushButton* linkButton = nullptr; // only where the contents were compared
    QPushButton* cancelButton = nullptr;
    // The button of a way, or nullptr where the dialog does not offer it.
    QPushButton* wayButton(RemovalAction way) const {
        const auto it = buttons_.find(way);
        return it == buttons_.end() ? nullptr : it->second;
    }

  private:
    void createView();
    QLayout* createButtons(bool contentsCompared);
    QPushButton* addChoice(const QString& caption, std::optional<RemovalAction> action);
    void showTotals();

    std::optional<RemovalAction> choice_;
    bool decided_ = false;
    std::map<RemovalAction, QPushButton*> buttons_;
};

} // namespace zembra::window

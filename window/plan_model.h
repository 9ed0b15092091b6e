#pragma once

#include "removal_plan.h"

#include <QAbstractItemModel>

#include <cstdint>
#include <vector>

namespace zembra {
class FileTable;
}

namespace zembra::window {

// The removal plan as a tree for the plan dialog: one row a group, under it the files the
// group keeps, then the files it drops, each of those with a tick that the user may take
// off (and put back). A kept file has no tick: it cannot be chosen to go. A dropped file
// whose size is that of no file its group keeps (the name and date modes pair files of any
// size) is marked and starts unticked. Rows are made when the view asks for them, so a plan
// of hundreds of thousands of files costs a few bytes a file. Columns: the path, what
// happens to the file, its size.
class PlanModel : public QAbstractItemModel {
    Q_OBJECT

  public:
    enum Column { PathColumn, FateColumn, SizeColumn, ColumnCount };

    PlanModel(const FileTable& table, const RemovalPlan& plan, QObject* parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The dropped files still ticked, and their total size.
    std::int64_t tickedCount() const { return tickedCount_; }
    std::int64_t tickedBytes() const { return tickedBytes_; }
    // The dropped files whose size no kept file of their group has, unticked to begin with.
    std::int64_t sizeDiffersCount() const { return sizeDiffersCount_; }

    // The plan without the files the user unticked; a group left with nothing to drop
    // leaves the plan.
    RemovalPlan tickedPlan() const;

  signals:
    void ticksChanged();

  private:
    struct GroupTotals {
        std::int64_t count = 0;
        std::int64_t bytes = 0;
    };

    int groupOf(const QModelIndex& index) const;
    // The table entry of a file row, and whether the group drops it.
    int entryOf(int group, int row, bool* dropped) const;
    std::size_t tickSlot(int group, int row) const;
    void setTick(int group, int row, bool on);
    QVariant groupData(int group, int column, int role) const;
    QVariant fileData(int group, int row, int column, int role) const;

    const FileTable& table_;
    const RemovalPlan& plan_;
    std::vector<std::size_t> firstTick_; // per group, its first dropped file's slot in ticked_
    std::vector<bool> ticked_;
    std::vector<bool> sizeDiffers_; // per tick slot
    std::vector<GroupTotals> groupTicked_;
    std::int64_t tickedCount_ = 0;
    std::int64_t tickedBytes_ = 0;
    std::int64_t sizeDiffersCount_ = 0;
};

// A size in bytes as the plan shows it: digits in groups of three.
QString byteCountText(std::int64_t bytes);

} // namespace zembra::window

#pragma once

#include "exclusions.h"
#include "removal_plan.h"

#include <QAbstractItemModel>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace zembra {
class FileTable;
struct FileRec;
} // namespace zembra

namespace zembra::window {

// The removal plan as a table for the plan dialog: one row a file of a group, the files the
// group keeps first, then the files it drops, each of those with a tick that the user may take
// off (and put back). A kept file has no tick: it cannot be chosen to go, so every group keeps
// the copies the plan keeps whatever is ticked. A dropped file whose size is that of no file
// its group keeps (the name and date modes pair files of any size) is marked and starts
// unticked.
//
// Rows are the plan's own entries, a few bytes each, and their texts are made when the view
// asks for them, so a plan of a million files stays cheap. The rows may be sorted by any
// column (the group's order is the plan's, and the start) and narrowed by a filter over the
// paths (path_filter.h); ticks are kept per file through both.
class PlanModel : public QAbstractItemModel {
    Q_OBJECT

  public:
    enum Column {
        GroupColumn,
        NameColumn, // the tick stands here
        DirColumn,
        SizeColumn,
        TimeColumn,
        FateColumn,
        ColumnCount
    };

    // `namesInTableOrder`: the table is in the order of the file names (the name and date
    // modes' order), which a sort by name then keeps.
    PlanModel(const FileTable& table, const RemovalPlan& plan, bool namesInTableOrder,
              QObject* parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Rows of one key keep the plan's order, whichever way the column is sorted.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // Shows only the files `text` names (path_filter.h), or says what is wrong with it as a
    // pattern and changes nothing.
    std::optional<Exclusions::Fault> setFilter(std::string_view text);
    // Every file of the plan, and those the filter shows.
    std::int64_t fileCount() const { return static_cast<std::int64_t>(rows_.size()); }

    // Ticks (or unticks) every dropped file in the directory of the file at `at` and below it,
    // shown or not; or every dropped file the filter shows; or of the file's group. A kept file is
    // never ticked, nor by these a file of another size, which takes a tick of its own. Returns how
    // many changed.
    std::int64_t tickUnder(const QModelIndex& at, bool on);
    std::int64_t tickShown(bool on);
    // The same for every dropped file of the group of the file at `at`.
    std::int64_t tickGroup(const QModelIndex& at, bool on);

    // The file of a row, whether the plan drops it, and the copy its group keeps for it.
    const FileRec& fileAt(const QModelIndex& at) const;
    bool dropsAt(const QModelIndex& at) const;
    const FileRec& keptCopyAt(const QModelIndex& at) const;

    // The dropped files still ticked, and their total size.
    std::int64_t tickedCount() const { return tickedCount_; }
    std::int64_t tickedBytes() const { return tickedBytes_; }
    // The dropped files whose size no kept file of their group has, unticked to begin with.
    std::int64_t sizeDiffersCount() const { return sizeDiffersCount_; }

    // The plan without the files the user unticked; a group left with nothing to drop
    // leaves the plan.
    RemovalPlan tickedPlan() const;
    // The dropped files the user unticked, in table order.
    std::vector<int> untickedEntries() const;

  signals:
    void ticksChanged();

  private:
    enum Flag : std::uint8_t { Dropped = 1, SizeDiffers = 2, Ticked = 4 };
    struct Row {
        int entry;
        std::uint32_t group;
        std::uint8_t flags;
    };

    const Row& rowAt(const QModelIndex& at) const { return rows_[shown_[at.row()]]; }
    // Whether the tick changed.
    bool setTick(Row& row, bool on);
    // Changes which rows show in which order, keeping the view's place on the same files.
    void rearrange(std::vector<std::uint32_t> shown);
    // Tells the views of the rows whose ticks changed.
    void ticksShown(const std::vector<bool>& changed);
    QVariant displayText(const Row& row, int column) const;
    std::vector<std::uint32_t> filtered() const;
    // The sorts whose keys need no comparing: by group, by fate, and by name where the table
    // is in name order.
    void sortWithoutComparing(int column, bool descending);
    // The sorts by one number a row: size, time, and folder where the table is in name order.
    void sortByNumbers(int column, bool descending);
    // The sort by name where the table is in name order.
    void sortByTableNames(bool descending);
    // The directories that hold a file of the plan, each once.
    std::vector<std::uint32_t> dirsHeld() const;

    const FileTable& table_;
    const RemovalPlan& plan_;
    bool namesInTableOrder_;
    std::vector<std::uint32_t> dirRanks_; // per directory, its place by path
    std::vector<Row> rows_;               // group by group, each its kept files then dropped
    std::vector<std::uint32_t> firstRow_; // per group, its first row
    std::vector<std::uint32_t> order_;    // rows in the sorted order
    std::vector<std::uint32_t> shown_;    // the rows of order_ the filter shows
    std::string filter_;
    std::int64_t tickedCount_ = 0;
    std::int64_t tickedBytes_ = 0;
    std::int64_t sizeDiffersCount_ = 0;
};

// A size in bytes as the plan shows it: digits in groups of three.
QString byteCountText(std::int64_t bytes);

} // namespace zembra::window

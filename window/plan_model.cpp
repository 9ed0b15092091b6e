/*
 * Presents a removal plan to a tree view as two levels, groups over their files, and keeps the
 * user's ticks apart from the plan, which is only read. The dropped files of all groups share one
 * flat run of tick slots, and firstTick_ says where each group begins in it. The constructor fills
 * the slots and sums the totals; from then on a tick changes only through setData and setTick,
 * which move the totals along with it, so that painting sums nothing. tickedPlan reads the same
 * slots to build what is left. The table and the plan are held by reference and must outlive the
 * model unchanged.
 */
#include "plan_model.h"

#include "decoded_text.h"
#include "file_table.h"
#include "report_lines.h"

#include <QLocale>

#include <algorithm>

namespace zembra::window {

namespace {

constexpr quintptr kGroupRow = 0; // a file row's internal id is its group + 1

QString fateText(bool goes, bool sizeDiffers) {
    const QString fate = goes ? QStringLiteral("消す") : QStringLiteral("残す");
    return sizeDiffers ? fate + QStringLiteral(" (サイズ違い)") : fate;
}

// True also for a group that keeps no file, since none_of holds over an empty range: its dropped
// files then all start unticked.
bool sizeKeptByNone(const FileTable& table, const RemovalGroup& g, int dropped) {
    return std::none_of(g.kept.begin(), g.kept.end(),
                        [&](int k) { return table[k].Size() == table[dropped].Size(); });
}

} // namespace

QString byteCountText(std::int64_t bytes) {
    return QLocale(QLocale::Japanese, QLocale::Japan).toString(static_cast<qlonglong>(bytes));
}

PlanModel::PlanModel(const FileTable& table, const RemovalPlan& plan, QObject* parent)
    : QAbstractItemModel(parent), table_(table), plan_(plan) {
    firstTick_.reserve(plan.groups.size());
    groupTicked_.reserve(plan.groups.size());
    for (const RemovalGroup& g : plan.groups) {
        // Taken before the group's own files are pushed: groups that drop 2, 3 and 1 files begin
        // at slots 0, 2 and 5.
        firstTick_.push_back(ticked_.size());
        GroupTotals totals;
        for (int i : g.dropped) {
            const bool differs = sizeKeptByNone(table, g, i);
            sizeDiffers_.push_back(differs);
            ticked_.push_back(!differs);
            sizeDiffersCount_ += differs;
            // The file has its slot all the same, but is off and so stays out of the totals;
            // setTick only adds and subtracts differences and relies on this start.
            if (differs)
                continue;
            ++totals.count;
            totals.bytes += table[i].Size();
        }
        groupTicked_.push_back(totals);
        tickedCount_ += totals.count;
        tickedBytes_ += totals.bytes;
    }
}

QModelIndex PlanModel::index(int row, int column, const QModelIndex& parent) const {
    // hasIndex checks against rowCount and columnCount, so a row out of range or a child of a file
    // row ends here.
    if (!hasIndex(row, column, parent))
        return {};
    if (!parent.isValid())
        return createIndex(row, column, kGroupRow);
    // The id needs to hold the group alone, the row being in the index already: the files under
    // group 2 have id 3, and parent turns 3 back into row 2.
    return createIndex(row, column, static_cast<quintptr>(parent.row()) + 1);
}

QModelIndex PlanModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == kGroupRow)
        return {};
    return createIndex(static_cast<int>(child.internalId() - 1), 0, kGroupRow);
}

int PlanModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid())
        return static_cast<int>(plan_.groups.size());
    // Only column 0 of a group row has children, which matches the column parent returns.
    if (parent.internalId() != kGroupRow || parent.column() != 0)
        return 0;
    const RemovalGroup& g = plan_.groups[static_cast<std::size_t>(parent.row())];
    return static_cast<int>(g.kept.size() + g.dropped.size());
}

int PlanModel::columnCount(const QModelIndex&) const {
    return ColumnCount;
}

int PlanModel::groupOf(const QModelIndex& index) const {
    return index.internalId() == kGroupRow ? index.row() : static_cast<int>(index.internalId() - 1);
}

// File rows run over the kept files first, then the dropped: with 2 kept and 3 dropped, row 1 is
// kept[1] and row 3 is dropped[1].
int PlanModel::entryOf(int group, int row, bool* dropped) const {
    const RemovalGroup& g = plan_.groups[static_cast<std::size_t>(group)];
    const auto keptCount = static_cast<int>(g.kept.size());
    *dropped = row >= keptCount;
    return *dropped ? g.dropped[static_cast<std::size_t>(row - keptCount)]
                    : g.kept[static_cast<std::size_t>(row)];
}

// For dropped rows only; a kept row would give a slot before the group's first. With the first
// slot at 5 and 2 files kept, row 3 is slot 5 + 3 - 2 = 6.
std::size_t PlanModel::tickSlot(int group, int row) const {
    const RemovalGroup& g = plan_.groups[static_cast<std::size_t>(group)];
    return firstTick_[static_cast<std::size_t>(group)] + static_cast<std::size_t>(row) -
           g.kept.size();
}

QVariant PlanModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    if (index.internalId() == kGroupRow)
        return groupData(index.row(), index.column(), role);
    return fileData(groupOf(index), index.row(), index.column(), role);
}

QVariant PlanModel::groupData(int group, int column, int role) const {
    const RemovalGroup& g = plan_.groups[static_cast<std::size_t>(group)];
    const GroupTotals& ticked = groupTicked_[static_cast<std::size_t>(group)];
    const auto dropped = static_cast<std::int64_t>(g.dropped.size());
    if (role == Qt::DisplayRole && column == PathColumn) {
        // Unticked files count among those that stay: 1 kept and 3 dropped with 2 of them ticked
        // reads as 2 staying, 2 going.
        return QStringLiteral("グループ %1 (残す %2、消す %3)")
            .arg(group + 1)
            .arg(static_cast<qlonglong>(g.kept.size()) + dropped - ticked.count)
            .arg(ticked.count);
    }
    if (role == Qt::DisplayRole && column == SizeColumn)
        return byteCountText(ticked.bytes);
    if (role == Qt::CheckStateRole && column == PathColumn) {
        return ticked.count == dropped ? Qt::Checked
               : ticked.count == 0     ? Qt::Unchecked
                                       : Qt::PartiallyChecked;
    }
    if (role == Qt::TextAlignmentRole && column == SizeColumn)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant PlanModel::fileData(int group, int row, int column, int role) const {
    bool dropped = false;
    const FileRec& r = table_[entryOf(group, row, &dropped)];
    // The test of dropped has to come first, here and below, because a kept row has no tick slot
    // to look up.
    const bool goes = dropped && ticked_[tickSlot(group, row)];
    const bool sizeDiffers = dropped && sizeDiffers_[tickSlot(group, row)];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        if (column == PathColumn) {
            // As the report shows it: a control byte in a name cannot disguise a row.
            std::string path;
            appendEntryPath(path, table_, r);
            return decodedText(path);
        }
        if (column == FateColumn)
            return fateText(goes, sizeDiffers);
        if (column == SizeColumn)
            return byteCountText(r.Size());
        return {};
    case Qt::CheckStateRole:
        // A kept row answers with no value at all rather than Unchecked, so the view draws no box
        // for it.
        if (column == PathColumn && dropped)
            return goes ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::TextAlignmentRole:
        if (column == SizeColumn)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default:
        return {};
    }
}

Qt::ItemFlags PlanModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (index.internalId() == kGroupRow)
        f &= ~Qt::ItemNeverHasChildren;
    // Stays true for a group row, which makes its box checkable; for a file row entryOf overwrites
    // it.
    bool dropped = true;
    if (index.internalId() != kGroupRow)
        entryOf(groupOf(index), index.row(), &dropped);
    if (index.column() == PathColumn && dropped)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

bool PlanModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // flags turns away the kept rows here, so that setTick below meets dropped rows only.
    if (role != Qt::CheckStateRole || index.column() != PathColumn ||
        !(flags(index) & Qt::ItemIsUserCheckable))
        return false;
    const bool on = static_cast<Qt::CheckState>(value.toInt()) != Qt::Unchecked;
    const int group = groupOf(index);
    const RemovalGroup& g = plan_.groups[static_cast<std::size_t>(group)];
    const auto keptCount = static_cast<int>(g.kept.size());
    const int rows = keptCount + static_cast<int>(g.dropped.size());
    const bool wholeGroup = index.internalId() == kGroupRow;
    // A group row passes its new state to each of its dropped files; a file row goes through the
    // loop once.
    for (int row = wholeGroup ? keptCount : index.row();
         row < (wholeGroup ? rows : index.row() + 1); ++row)
        setTick(group, row, on);
    const QModelIndex groupRow = this->index(group, 0);
    // Any tick alters the group's counts, size and box, so its row is repainted too. It needs a
    // signal of its own, as the two corners of dataChanged must share a parent.
    emit dataChanged(groupRow, this->index(group, ColumnCount - 1));
    emit dataChanged(this->index(wholeGroup ? keptCount : index.row(), 0, groupRow),
                     this->index(wholeGroup ? rows - 1 : index.row(), ColumnCount - 1, groupRow));
    // Sent once, after the whole group is done, so that a listener reads totals that are final.
    emit ticksChanged();
    return true;
}

void PlanModel::setTick(int group, int row, bool on) {
    const std::size_t slot = tickSlot(group, row);
    // Without this a file already in the wanted state would be counted twice: ticking a group with
    // 2 of its 3 files on must add just the third.
    if (ticked_[slot] == on)
        return;
    ticked_[slot] = on;
    bool dropped = false;
    const std::int64_t size = table_[entryOf(group, row, &dropped)].Size();
    const std::int64_t sign = on ? 1 : -1;
    GroupTotals& totals = groupTicked_[static_cast<std::size_t>(group)];
    totals.count += sign;
    totals.bytes += sign * size;
    tickedCount_ += sign;
    tickedBytes_ += sign * size;
}

QVariant PlanModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case PathColumn:
        return QStringLiteral("ファイル");
    case FateColumn:
        return QStringLiteral("扱い");
    case SizeColumn:
        return QStringLiteral("サイズ (バイト)");
    default:
        return {};
    }
}

RemovalPlan PlanModel::tickedPlan() const {
    // An unticked file leaves the plan without joining the kept ones: only the files the
    // plan chose to keep prove that a copy stays.
    RemovalPlan ticked;
    for (std::size_t gi = 0; gi < plan_.groups.size(); ++gi) {
        const RemovalGroup& g = plan_.groups[gi];
        RemovalGroup left{g.kept, {}};
        for (std::size_t k = 0; k < g.dropped.size(); ++k) {
            // The slot that tickSlot gives for row kept.size() + k, reached without going through
            // rows.
            if (ticked_[firstTick_[gi] + k])
                left.dropped.push_back(g.dropped[k]);
        }
        if (!left.dropped.empty())
            ticked.groups.push_back(std::move(left));
    }
    return ticked;
}

} // namespace zembra::window

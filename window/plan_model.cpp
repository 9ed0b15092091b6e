/*
 * Presents a removal plan as a flat table whose rows can be ticked, sorted and filtered. The rows
 * are laid down once in the plan's order and never move; order_ lists their numbers as sorted, and
 * shown_ is the part of order_ that passes the filter. A row of the view is therefore looked up in
 * shown_, then in rows_, and then in the file table. A sort rewrites order_ and a new filter
 * leaves it alone, but both end in rearrange, which swaps shown_ and moves the view's saved
 * positions along. Ticks are flags on the rows, with running totals beside them.
 */
#include "plan_model.h"

#include "decoded_text.h"
#include "file_table.h"
#include "path_filter.h"
#include "report_lines.h"
#include "visible_path.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <array>
#include <numeric>
#include <utility>

namespace zembra::window {

namespace {

QString fateText(bool goes, bool sizeDiffers) {
    const QString fate = goes ? QStringLiteral("消す") : QStringLiteral("残す");
    return sizeDiffers ? fate + QStringLiteral(" (サイズ違い)") : fate;
}

// With kept sizes of 100 and 120, a dropped file of 120 gives false and one of 130 gives true.
// With no kept file the answer is true, so the file would start unticked.
bool sizeKeptByNone(const FileTable& table, const RemovalGroup& g, int dropped) {
    return std::none_of(g.kept.begin(), g.kept.end(),
                        [&](int k) { return table[k].Size() == table[dropped].Size(); });
}

QString timeText(std::int64_t mtimeNs) {
    // Nanoseconds become milliseconds, as Qt counts them: 1,500,000,000 becomes 1,500. The text is
    // in local time.
    return QDateTime::fromMSecsSinceEpoch(mtimeNs / 1'000'000)
        .toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}

// -1, 0 or 1 as a is before, with or after b.
template <class T> int compared(const T& a, const T& b) {
    return a < b ? -1 : b < a ? 1 : 0;
}

// The first eight bytes of a name from `at` on, as a number that orders as the bytes do (a
// name holds no NUL, so a shorter one orders first).
std::uint64_t bytesKey(std::string_view name, std::size_t at) {
    // The first byte ends up in the highest place: "ab" from 0 gives 0x6162000000000000. Past the
    // end of the name zeros are filled in, so an `at` beyond it gives 0.
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        const std::size_t p = at + i;
        // Without the cast to unsigned char, a byte from 0x80 up could turn negative and spoil the
        // bits already gathered.
        key = key << 8 | (p < name.size() ? static_cast<unsigned char>(name[p]) : 0U);
    }
    return key;
}

// A signed number as one that orders the same way unsigned.
std::uint64_t signedKey(std::int64_t n) {
    // Flipping the top bit moves the negatives below the rest: -1 becomes 0x7FFFFFFFFFFFFFFF and 0
    // becomes 0x8000000000000000.
    return static_cast<std::uint64_t>(n) ^ (std::uint64_t{1} << 63);
}

// A stable sort of (key, row) pairs by their keys, eight bits at a time from the lowest; a
// pass over bits that are the same in every key is left out.
void radixSort(std::vector<std::pair<std::uint64_t, std::uint32_t>>& items) {
    std::vector<std::pair<std::uint64_t, std::uint32_t>> sorted(items.size());
    for (int shift = 0; shift < 64; shift += 8) {
        // Counts go one place higher than their byte, so that after the running sum start[b] is
        // where byte b begins. For the bytes 2, 0, 2 the sums are 0, 1, 1, 3: byte 0 starts at
        // place 0 and byte 2 at place 1.
        std::array<std::size_t, 257> start{};
        for (const auto& item : items)
            ++start[((item.first >> shift) & 0xFF) + 1];
        // One count equal to the number of items means that they all share this byte. With no
        // items every pass is left out.
        if (std::find(start.begin() + 1, start.end(), items.size()) != start.end())
            continue;
        std::partial_sum(start.begin(), start.end(), start.begin());
        // Walking forward keeps items of equal byte in their former order; the order made by the
        // lower bytes survives only because of that.
        for (const auto& item : items)
            sorted[start[(item.first >> shift) & 0xFF]++] = item;
        items.swap(sorted);
    }
}

// Where each directory holding a row stands among them in the order of their paths.
std::vector<std::uint32_t> directoryRanks(const FileTable& table,
                                          const std::vector<std::uint32_t>& dirsHeld) {
    // If the paths are /b, /a and /c for directories 4, 7 and 9, then 7 gets rank 0, 4 gets 1 and
    // 9 gets 2. A directory without a row also reads 0, so ask only for directories that hold one.
    std::vector<std::pair<std::string, std::uint32_t>> paths;
    paths.reserve(dirsHeld.size());
    for (std::uint32_t d : dirsHeld)
        paths.emplace_back(table.dirs.path(d), d);
    std::sort(paths.begin(), paths.end());
    std::vector<std::uint32_t> rank(table.dirs.size());
    for (std::uint32_t i = 0; i < paths.size(); ++i)
        rank[paths[i].second] = i;
    return rank;
}

// Whether each directory is `top` or lies below it. A directory has one place, so one
// registered twice is found by its identity under either path.
std::vector<bool> directoriesUnder(const DirTable& dirs, std::uint32_t top) {
    std::vector<bool> under(dirs.size());
    // A parent is always added before its subdirectories.
    for (std::uint32_t d = 0; d < dirs.size(); ++d) {
        const DirTable::Dir& dir = dirs[d];
        // The parent's answer is already there, so one pass is enough. With /a, /a/b and /a/b/c as
        // 0, 1 and 2 and `top` at 1, the answers are false, true, true. A root is judged by its
        // identity alone, as it has no parent to ask.
        under[d] = (dir.dev == dirs[top].dev && dir.ino == dirs[top].ino) ||
                   (!dirs.isRoot(d) && under[dir.parent]);
    }
    return under;
}

} // namespace

// Groups the digits the same way whatever the system's locale: 1234567 becomes 1,234,567. The
// dialog uses it for numbers of files too.
QString byteCountText(std::int64_t bytes) {
    return QLocale(QLocale::Japanese, QLocale::Japan).toString(static_cast<qlonglong>(bytes));
}

PlanModel::PlanModel(const FileTable& table, const RemovalPlan& plan, bool namesInTableOrder,
                     QObject* parent)
    : QAbstractItemModel(parent), table_(table), plan_(plan),
      namesInTableOrder_(namesInTableOrder) {
    // Counted first, so that rows_ is allocated once.
    std::size_t files = 0;
    for (const RemovalGroup& g : plan.groups)
        files += g.kept.size() + g.dropped.size();
    rows_.reserve(files);
    firstRow_.reserve(plan.groups.size());
    for (std::uint32_t gi = 0; gi < plan.groups.size(); ++gi) {
        const RemovalGroup& g = plan.groups[gi];
        // Where the group begins in rows_. Two groups of three files each give 0 and 3; a group
        // ends where the next begins, and the last at the end of rows_.
        firstRow_.push_back(static_cast<std::uint32_t>(rows_.size()));
        // The kept files come before the dropped ones, each in the plan's order. tickedPlan finds
        // its rows by this layout, so the two must change together.
        for (int i : g.kept)
            rows_.push_back({i, gi, 0});
        for (int i : g.dropped) {
            const bool differs = sizeKeptByNone(table, g, i);
            // A dropped file starts either ticked or marked for its size, never both, so that a
            // file unlike every kept copy goes only if the user asks for it.
            rows_.push_back({i, gi, std::uint8_t(Dropped | (differs ? SizeDiffers : Ticked))});
            sizeDiffersCount_ += differs;
            if (differs)
                continue;
            ++tickedCount_;
            tickedBytes_ += table[i].Size();
        }
    }
    order_.resize(rows_.size());
    // At first the order is the plan's own and everything is shown.
    std::iota(order_.begin(), order_.end(), 0U);
    shown_ = order_;
    // Made here, while the dialog opens, so that a sort by folder answers as fast as the rest.
    dirRanks_ = directoryRanks(table_, dirsHeld());
}

QModelIndex PlanModel::index(int row, int column, const QModelIndex& parent) const {
    // hasIndex checks the row and column against the present counts. Under a valid parent there
    // are no rows, so that yields an invalid index as well.
    if (!hasIndex(row, column, parent))
        return {};
    return createIndex(row, column);
}

// No row has a parent: the groups are a column here, not branches of a tree.
QModelIndex PlanModel::parent(const QModelIndex&) const {
    return {};
}

int PlanModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

int PlanModel::columnCount(const QModelIndex&) const {
    return ColumnCount;
}

QVariant PlanModel::displayText(const Row& row, int column) const {
    const FileRec& r = table_[row.entry];
    // As the report shows paths: a control byte in a name cannot disguise a row.
    switch (column) {
    case GroupColumn:
        // Groups are counted from 0 inside and from 1 on the screen.
        return static_cast<qulonglong>(row.group) + 1;
    case NameColumn:
        return decodedText(visiblePath(table_.name(r)));
    case DirColumn:
        return decodedText(visiblePath(table_.dirs.path(r.dir)));
    case SizeColumn:
        return byteCountText(r.Size());
    case TimeColumn:
        return timeText(r.id.mtimeNs);
    case FateColumn:
        return fateText(row.flags & Ticked, row.flags & SizeDiffers);
    default:
        return {};
    }
}

QVariant PlanModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    const Row& row = rowAt(index);
    switch (role) {
    case Qt::DisplayRole:
        return displayText(row, index.column());
    case Qt::ToolTipRole: {
        std::string path;
        appendEntryPath(path, table_, table_[row.entry]);
        return decodedText(path);
    }
    case Qt::CheckStateRole:
        // A kept file has no check state, so no box is drawn for it and it cannot be mistaken for
        // one that may be ticked.
        if (index.column() == NameColumn && (row.flags & Dropped))
            return (row.flags & Ticked) ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::TextAlignmentRole:
        if (index.column() == SizeColumn || index.column() == GroupColumn)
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
    // setData and the dialog's Space key both go by this flag, so it decides which rows can be
    // ticked by hand.
    if (index.column() == NameColumn && (rowAt(index).flags & Dropped))
        f |= Qt::ItemIsUserCheckable;
    return f;
}

bool PlanModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::CheckStateRole || !index.isValid() || !(flags(index) & Qt::ItemIsUserCheckable))
        return false;
    // Anything but unchecked counts as ticked. A file marked for its size is let through here,
    // since the user has picked that very file.
    setTick(rows_[shown_[index.row()]],
            static_cast<Qt::CheckState>(value.toInt()) != Qt::Unchecked);
    // The whole row is reported, because the fate column changes its text along with the box.
    emit dataChanged(index.siblingAtColumn(0), index.siblingAtColumn(ColumnCount - 1));
    emit ticksChanged();
    return true;
}

// The one place that flips a tick after construction. Kept rows and rows already in the wanted
// state are refused, so the totals count no file twice. It sends no signal; that is left to the
// callers.
bool PlanModel::setTick(Row& row, bool on) {
    if (!(row.flags & Dropped) || bool(row.flags & Ticked) == on)
        return false;
    row.flags ^= Ticked;
    const std::int64_t sign = on ? 1 : -1;
    tickedCount_ += sign;
    // Ticking a file of 500 bytes adds 1 to the count and 500 to the size, and unticking takes the
    // same away.
    tickedBytes_ += sign * table_[row.entry].Size();
    return true;
}

// Goes through all the rows, also those the filter hides, and returns how many changed. An invalid
// index changes nothing and returns 0.
std::int64_t PlanModel::tickUnder(const QModelIndex& at, bool on) {
    if (!at.isValid())
        return 0;
    // Worked out once for all directories, so that each row below needs a single lookup.
    const std::vector<bool> under = directoriesUnder(table_.dirs, fileAt(at).dir);
    const std::int64_t before = tickedCount_;
    std::vector<bool> changed(rows_.size());
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        Row& row = rows_[r];
        // Ticking in bulk passes over files marked for their size; unticking takes them along, as
        // leaving a file in place needs no such care.
        if (under[table_[row.entry].dir] && !(on && (row.flags & SizeDiffers)))
            changed[r] = setTick(row, on);
    }
    ticksShown(changed);
    // All changes of one call go the same way, so the difference in the count is the number of
    // rows changed.
    return std::abs(tickedCount_ - before);
}

std::int64_t PlanModel::tickShown(bool on) {
    const std::int64_t before = tickedCount_;
    // Indexed by the place in rows_, not by the row of the view; ticksShown does the translation.
    std::vector<bool> changed(rows_.size());
    for (std::uint32_t r : shown_) {
        if (!(on && (rows_[r].flags & SizeDiffers)))
            changed[r] = setTick(rows_[r], on);
    }
    ticksShown(changed);
    return std::abs(tickedCount_ - before);
}

std::int64_t PlanModel::tickGroup(const QModelIndex& at, bool on) {
    if (!at.isValid())
        return 0;
    const std::uint32_t group = rowAt(at).group;
    // With groups beginning at 0 and 3 in six rows, group 0 ends at 3 and group 1, the last, at 6.
    const std::size_t end = group + 1 < firstRow_.size() ? firstRow_[group + 1] : rows_.size();
    const std::int64_t before = tickedCount_;
    std::vector<bool> changed(rows_.size());
    for (std::size_t r = firstRow_[group]; r < end; ++r) {
        if (!(on && (rows_[r].flags & SizeDiffers)))
            changed[r] = setTick(rows_[r], on);
    }
    ticksShown(changed);
    return std::abs(tickedCount_ - before);
}

void PlanModel::ticksShown(const std::vector<bool>& changed) {
    // Run by run of rows shown together: a view takes one change of all its rows as a change
    // of each row's height too, and measures them all.
    const auto shown = static_cast<int>(shown_.size());
    // If the view shows rows 4, 1, 2 and rows 1 and 2 changed, one signal goes out for view rows 1
    // to 2. Changed rows that are hidden get none.
    for (int first = 0; first < shown;) {
        if (!changed[shown_[static_cast<std::size_t>(first)]]) {
            ++first;
            continue;
        }
        int end = first + 1;
        while (end < shown && changed[shown_[static_cast<std::size_t>(end)]])
            ++end;
        emit dataChanged(index(first, 0), index(end - 1, ColumnCount - 1));
        first = end;
    }
    // Sent even when no visible row changed, because hidden rows count in the totals too.
    emit ticksChanged();
}

// Each way of sorting fills order_ with every row, hidden ones included, and leaves the filter to
// filtered(); clearing the filter later needs no new sort. Rows of equal key keep the plan's order
// in both directions.
void PlanModel::sort(int column, Qt::SortOrder order) {
    if ((column == NameColumn && namesInTableOrder_) || column == GroupColumn ||
        column == FateColumn) {
        sortWithoutComparing(column, order == Qt::DescendingOrder);
        rearrange(filtered());
        return;
    }
    if (column == SizeColumn || column == TimeColumn ||
        (column == DirColumn && namesInTableOrder_)) {
        sortByNumbers(column, order == Qt::DescendingOrder);
        rearrange(filtered());
        return;
    }
    // Keys side by side, so that the sort does not wander through the table.
    struct Keyed {
        std::uint64_t first;
        std::uint64_t second;
        std::uint32_t row;
    };
    const auto nameOf = [&](std::uint32_t row) { return table_.name(table_[rows_[row].entry]); };
    std::vector<Keyed> keyed(order_.size());
    for (std::size_t i = 0; i < order_.size(); ++i) {
        const std::uint32_t row = static_cast<std::uint32_t>(i);
        const FileRec& r = table_[rows_[row].entry];
        Keyed& k = keyed[i];
        k.row = row;
        switch (column) {
        case NameColumn:
            // The first sixteen bytes of the name as two numbers; most comparisons then need not
            // fetch the names themselves.
            k.first = bytesKey(table_.name(r), 0);
            k.second = bytesKey(table_.name(r), 8);
            break;
        case DirColumn:
            k.first = dirRanks_[r.dir];
            k.second = namesInTableOrder_ ? static_cast<std::uint64_t>(rows_[row].entry)
                                          : bytesKey(table_.name(r), 0);
            break;
        case SizeColumn:
            k.first = signedKey(r.Size());
            k.second = 0;
            break;
        case TimeColumn:
            k.first = signedKey(r.id.mtimeNs);
            k.second = 0;
            break;
        case FateColumn:
            k.first = rows_[row].flags & (Dropped | Ticked);
            k.second = 0;
            break;
        default:
            k.first = rows_[row].group;
            k.second = 0;
        }
    }
    // The other way round is the keys turned over, so that one comparison serves both.
    const bool descending = order == Qt::DescendingOrder;
    if (descending) {
        for (Keyed& k : keyed) {
            // Keys 1, 2, 3 sort as 3, 2, 1 once turned over. The row number is not turned, so that
            // ties fall back to the plan's order here too.
            k.first = ~k.first;
            k.second = ~k.second;
        }
    }
    // Names alike in the bytes the keys hold are told apart by the rest of them.
    const std::size_t keyBytes = column == NameColumn                         ? 16
                                 : column == DirColumn && !namesInTableOrder_ ? 8
                                                                              : 0;
    std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        if (a.first != b.first)
            return a.first < b.first;
        if (a.second != b.second)
            return a.second < b.second;
        if (keyBytes > 0) {
            const std::string_view x = nameOf(a.row), y = nameOf(b.row);
            // Names no longer than the key are held in it completely, so equal keys mean equal
            // names and nothing is left to compare.
            if (x.size() > keyBytes || y.size() > keyBytes) {
                // photograph-2023-a.jpg and photograph-2023-b.jpg share sixteen bytes and are
                // decided by "a.jpg" against "b.jpg". substr throws when it starts past the end,
                // hence the min.
                const int c = compared(x.substr(std::min(x.size(), keyBytes)),
                                       y.substr(std::min(y.size(), keyBytes)));
                if (c != 0)
                    return descending ? c > 0 : c < 0;
            }
        }
        // No two rows are alike in this last test, so the result is fully determined although
        // std::sort itself is not stable.
        return a.row < b.row;
    });
    for (std::size_t i = 0; i < keyed.size(); ++i)
        order_[i] = keyed[i].row;
    rearrange(filtered());
}

void PlanModel::sortByNumbers(int column, bool descending) {
    // One number a row: the size, the time, or the folder's place then the entry (which orders
    // the names where the table is in name order); the other way round, the numbers turned over.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> keyed(rows_.size());
    for (std::uint32_t row = 0; row < rows_.size(); ++row) {
        const FileRec& r = table_[rows_[row].entry];
        // A folder of rank 2 and entry 5 give 0x0000000200000005: the rank decides, and the entry
        // only within one folder. The cast keeps the entry from spilling into the upper half.
        const std::uint64_t key = column == SizeColumn ? signedKey(r.Size())
                                  : column == TimeColumn
                                      ? signedKey(r.id.mtimeNs)
                                      : std::uint64_t{dirRanks_[r.dir]} << 32 |
                                            static_cast<std::uint32_t>(rows_[row].entry);
        // Filled in the plan's order, which the stable sort keeps for equal numbers. Only the key
        // is turned over, so this holds for descending as well.
        keyed[row] = {descending ? ~key : key, row};
    }
    radixSort(keyed);
    for (std::size_t i = 0; i < keyed.size(); ++i)
        order_[i] = keyed[i].second;
}

void PlanModel::sortWithoutComparing(int column, bool descending) {
    if (column == NameColumn) {
        sortByTableNames(descending);
        return;
    }
    // Runs of rows of one key, each in the plan's order: the groups as they stand, or the
    // three fates (kept, unticked, ticked).
    std::vector<std::vector<std::uint32_t>> runs;
    if (column == GroupColumn) {
        order_.resize(0);
        for (std::size_t g = 0; g < firstRow_.size(); ++g) {
            // Only the groups change places; the rows inside each stay in order. With groups
            // beginning at 0 and 3 in six rows, descending gives 3, 4, 5, 0, 1, 2.
            const std::size_t group = descending ? firstRow_.size() - 1 - g : g;
            const std::size_t end =
                group + 1 < firstRow_.size() ? firstRow_[group + 1] : rows_.size();
            for (std::size_t r = firstRow_[group]; r < end; ++r)
                order_.push_back(static_cast<std::uint32_t>(r));
        }
        return;
    }
    runs.resize(3);
    for (std::uint32_t r = 0; r < rows_.size(); ++r) {
        const std::uint8_t f = rows_[r].flags;
        // The runs are filled from the ticks as they are now. A later tick does not move its row
        // until the next sort, so a row does not jump away under the user's hand.
        runs[!(f & Dropped) ? 0 : (f & Ticked) ? 2 : 1].push_back(r);
    }
    if (descending)
        std::reverse(runs.begin(), runs.end());
    order_.resize(0);
    for (const auto& run : runs)
        order_.insert(order_.end(), run.begin(), run.end());
}

void PlanModel::sortByTableNames(bool descending) {
    // The table's order is the names' order: the rows by entry, then each run of one name in
    // the plan's order, the runs the other way round when asked.
    std::vector<std::pair<int, std::uint32_t>> byEntry(rows_.size());
    for (std::uint32_t r = 0; r < rows_.size(); ++r)
        byEntry[r] = {rows_[r].entry, r};
    // Equal names now stand side by side, which the loop below relies on. That holds only if the
    // table is in the order of names, so call this just when namesInTableOrder_ is set.
    std::sort(byEntry.begin(), byEntry.end());
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    for (std::size_t begin = 0; begin < byEntry.size();) {
        const std::string_view name = table_.name(table_[byEntry[begin].first]);
        std::size_t end = begin + 1;
        while (end < byEntry.size() && table_.name(table_[byEntry[end].first]) == name)
            ++end;
        // Inside a run of one name the entries' order gives way to the plan's.
        std::sort(byEntry.begin() + static_cast<std::ptrdiff_t>(begin),
                  byEntry.begin() + static_cast<std::ptrdiff_t>(end),
                  [](const auto& a, const auto& b) { return a.second < b.second; });
        runs.emplace_back(begin, end);
        begin = end;
    }
    // Whole runs are reversed, not rows. If name a has rows 1 and 5 and name b has row 0,
    // ascending gives 1, 5, 0 and descending 0, 1, 5.
    if (descending)
        std::reverse(runs.begin(), runs.end());
    std::size_t at = 0;
    for (const auto& [begin, end] : runs) {
        for (std::size_t i = begin; i < end; ++i)
            order_[at++] = byEntry[i].second;
    }
}

// Lists each directory once, in the order first met. It reads rows_, so the constructor calls it
// after the rows are in place.
std::vector<std::uint32_t> PlanModel::dirsHeld() const {
    std::vector<bool> held(table_.dirs.size());
    std::vector<std::uint32_t> dirs;
    for (const Row& row : rows_) {
        const std::uint32_t d = table_[row.entry].dir;
        if (!held[d]) {
            held[d] = true;
            dirs.push_back(d);
        }
    }
    return dirs;
}

// A faulty pattern is reported before anything is touched, so the former filter and the rows shown
// stay in force.
std::optional<Exclusions::Fault> PlanModel::setFilter(std::string_view text) {
    if (const auto fault = PathFilter::fault(text))
        return fault;
    filter_ = text;
    rearrange(filtered());
    return std::nullopt;
}

std::vector<std::uint32_t> PlanModel::filtered() const {
    if (filter_.empty())
        return order_;
    PathFilter filter(table_, filter_);
    std::vector<std::uint32_t> shown;
    // Taken from order_ in sequence, so the part that remains is already sorted.
    for (std::uint32_t r : order_) {
        if (filter.names(table_[rows_[r].entry]))
            shown.push_back(r);
    }
    return shown;
}

// Puts a new set of rows on show while the current row and other saved positions stay with their
// files. `shown` holds places in rows_, each at most once.
void PlanModel::rearrange(std::vector<std::uint32_t> shown) {
    // Must come before the persistent indexes are read, since views may save more of them in
    // answer to this signal.
    emit layoutAboutToBeChanged();
    const QModelIndexList before = persistentIndexList();
    std::vector<std::uint32_t> rowsBefore;
    rowsBefore.reserve(static_cast<std::size_t>(before.size()));
    // Translated into places in rows_ while the old shown_ is still there; afterwards the old view
    // rows mean nothing.
    for (const QModelIndex& i : before)
        rowsBefore.push_back(shown_[static_cast<std::size_t>(i.row())]);
    shown_ = std::move(shown);
    if (!before.isEmpty()) {
        constexpr std::uint32_t kHidden = UINT32_MAX;
        // The reverse of shown_: for each row, where it now stands. If the rows shown go from 0,
        // 1, 2 to 2, 0, a position on row 2 moves to the top and one on row 1 becomes invalid.
        std::vector<std::uint32_t> place(rows_.size(), kHidden);
        for (std::uint32_t i = 0; i < shown_.size(); ++i)
            place[shown_[i]] = i;
        QModelIndexList after;
        after.reserve(before.size());
        for (qsizetype i = 0; i < before.size(); ++i) {
            const std::uint32_t at = place[rowsBefore[static_cast<std::size_t>(i)]];
            // index() checks against the new shown_, so this has to come after the swap.
            after.append(at == kHidden ? QModelIndex()
                                       : index(static_cast<int>(at), before[i].column()));
        }
        changePersistentIndexList(before, after);
    }
    emit layoutChanged();
}

// Needs a valid index; the callers check that first.
const FileRec& PlanModel::fileAt(const QModelIndex& at) const {
    return table_[rowAt(at).entry];
}

bool PlanModel::dropsAt(const QModelIndex& at) const {
    return rowAt(at).flags & Dropped;
}

// Gives the first kept file of the group, so the group must have one. On a kept row this may be
// the very same file.
const FileRec& PlanModel::keptCopyAt(const QModelIndex& at) const {
    return table_[plan_.groups[rowAt(at).group].kept.front()];
}

// The dialog also takes the captions of its sort actions from here, so a changed heading changes
// the menu too.
QVariant PlanModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case GroupColumn:
        return QStringLiteral("グループ");
    case NameColumn:
        return QStringLiteral("ファイル");
    case DirColumn:
        return QStringLiteral("フォルダ");
    case SizeColumn:
        return QStringLiteral("サイズ (バイト)");
    case TimeColumn:
        return QStringLiteral("更新日時");
    case FateColumn:
        return QStringLiteral("扱い");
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
        // Skips the group's kept rows, as the constructor placed them first: a group beginning at
        // row 3 with two kept files has dropped[0] at row 5 and dropped[1] at row 6.
        const std::size_t first = firstRow_[gi] + g.kept.size();
        for (std::size_t k = 0; k < g.dropped.size(); ++k) {
            if (rows_[first + k].flags & Ticked)
                left.dropped.push_back(g.dropped[k]);
        }
        // A group with nothing left to remove is dropped from the plan altogether.
        if (!left.dropped.empty())
            ticked.groups.push_back(std::move(left));
    }
    return ticked;
}

// Takes in the files the user unticked and those that began unticked for their size, whether shown
// or not.
std::vector<int> PlanModel::untickedEntries() const {
    std::vector<int> unticked;
    for (const Row& row : rows_) {
        if ((row.flags & Dropped) && !(row.flags & Ticked))
            unticked.push_back(row.entry);
    }
    // Sorted by entry, so that the result does not depend on how the plan orders its groups.
    std::sort(unticked.begin(), unticked.end());
    return unticked;
}

} // namespace zembra::window

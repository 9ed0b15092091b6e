#include "grouping.h"

#include "stop.h"

#include <compare>

namespace zembra {

namespace {

// Sorts the table by `compare` (a three-way comparison of two entries), equal entries in
// order of discovery. An in-place sort with the order of discovery as tie-break is stable
// without the temporary buffer of std::stable_sort.
template <class Compare> void sortByKey(FileTable& table, Compare compare, const StopToken& stop) {
    sortOrStop(
        table.entries.begin(), table.entries.end(),
        [&compare](const FileRec& a, const FileRec& b) {
            const auto c = compare(a, b);
            return c != 0 ? c < 0 : a.nameOff < b.nameOff;
        },
        stop);
}

class NameGrouping final : public Grouping {
  public:
    void order(FileTable& table, const StopToken& stop) const override {
        sortByKey(
            table,
            [&table](const FileRec& a, const FileRec& b) {
                return table.name(a) <=> table.name(b);
            },
            stop);
    }
    bool sameKey(const FileTable& table, const FileRec& a, const FileRec& b) const override {
        return table.name(a) == table.name(b);
    }
};

// The largest files first: the pairs that give the most space back lead the report, and the
// long tail of tiny files comes last. Within a size the names order, as in the other modes,
// so that where every copy of a group would go, the one kept is the first by name.
class SizeGrouping final : public Grouping {
  public:
    void order(FileTable& table, const StopToken& stop) const override {
        sortByKey(
            table,
            [&table](const FileRec& a, const FileRec& b) {
                const auto c = b.Size() <=> a.Size();
                return c != 0 ? c : table.name(a) <=> table.name(b);
            },
            stop);
    }
    bool sameKey(const FileTable&, const FileRec& a, const FileRec& b) const override {
        return a.Size() == b.Size() && a.Size() != 0;
    }
};

} // namespace

int Grouping::runEnd(const FileTable& table, int start) const {
    int end = start + 1;
    while (end < table.FileCount() && sameKey(table, table[end], table[start]))
        ++end;
    return end;
}

const Grouping& byName() {
    static const NameGrouping grouping;
    return grouping;
}

const Grouping& bySize() {
    static const SizeGrouping grouping;
    return grouping;
}

} // namespace zembra

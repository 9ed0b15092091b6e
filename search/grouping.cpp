#include "grouping.h"

#include "stop.h"

#include <compare>

namespace zembra {

namespace {

// The grouping by a key that `KeyOf` gives of an entry: one place for the key, so that the
// ordering and every run agree on it.
template <class KeyOf> class KeyGrouping final : public Grouping {
  public:
    void order(FileTable& table, const Display& display) const override {
        // An in-place sort with the order of discovery as tie-break is stable without the
        // temporary buffer of std::stable_sort.
        sortOrStop(
            table.entries.begin(), table.entries.end(),
            [&table](const FileRec& a, const FileRec& b) {
                const auto c = KeyOf{}(table, a) <=> KeyOf{}(table, b);
                return c != 0 ? c < 0 : a.nameOff < b.nameOff;
            },
            display);
    }
    bool sameKey(const FileTable& table, const FileRec& a, const FileRec& b) const override {
        return KeyOf{}(table, a) == KeyOf{}(table, b);
    }
};

struct NameOf {
    std::string_view operator()(const FileTable& table, const FileRec& r) const {
        return table.name(r);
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
    static const KeyGrouping<NameOf> grouping;
    return grouping;
}

} // namespace zembra

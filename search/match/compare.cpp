#include "compare.h"

#include "io_error.h"

#include <algorithm>

namespace zembra {

ContentComparer::ContentComparer(const FileTable& table, const Grouping& grouping, Display& display)
    : table_(table), display_(display), groups_(table, grouping, display),
      ahead_(table, groups_, display), pairs_(table) {}

ContentComparer::~ContentComparer() = default;

int ContentComparer::nextCandidate(int base, int after) {
    ahead_.reached(base);
    const auto place = groups_.placeOf(base);
    if (!place)
        return -1;
    const std::span<const int> members = groups_.members(place->group);
    const int from = after == base ? static_cast<int>(place->pos)
                                   : static_cast<int>(groups_.placeOf(after)->pos);
    const auto at = [&members](int p) { return p < 0 ? -1 : members[static_cast<std::size_t>(p)]; };
    const int last = static_cast<int>(members.size()) - 1;
    if (members.size() == 2) // a pair: the other member, if it comes later
        return from == 0 ? at(1) : -1;
    const SortedGroup& o = ahead_.sorted(place->group);
    const ContentClass& own = o.classes[place->pos];
    if (own.kind == ContentClass::Kind::Elsewhere)
        return -1;
    // A base that failed fails at the first comparison, as a pairwise walk would; one whose
    // read failed part way is compared with each candidate from the start.
    if (own.kind >= ContentClass::Kind::Error)
        return from < last ? at(from + 1) : -1;
    const std::vector<int>& mine = o.ofClass.at(own.value);
    const auto later = std::upper_bound(mine.begin(), mine.end(), from);
    int same = later == mine.end() ? -1 : *later;
    // Copies that are the base's own file are passed over at once.
    if (same >= 0 && table_[base].id.sameFile(table_[at(same)].id))
        same = o.nextOtherFile[static_cast<std::size_t>(same)];
    const int unsure = o.nextUnsure[static_cast<std::size_t>(from)];
    if (same < 0 || unsure < 0)
        return at(std::max(same, unsure));
    return at(std::min(same, unsure));
}

bool ContentComparer::CompareFiles(int a, int b) {
    if (a > table_.FileCount() - 1 || b > table_.FileCount() - 1)
        return false;
    if (table_[a].Size() != table_[b].Size())
        return false;
    const auto pa = groups_.placeOf(a), pb = groups_.placeOf(b);
    // Settled outcomes answer the walk's own questions: a base and a later candidate.
    if (!pa || !pb || pa->group != pb->group || a > b)
        return pairs_.equal(a, b, &display_);
    if (groups_.members(pa->group).size() == 2)
        return ahead_.pairEqual(pa->group);
    const SortedGroup& o = ahead_.sorted(pa->group);
    // In the order a pairwise comparison meets them: the first file's failure, then the
    // second's.
    for (const auto& p : {*pa, *pb}) {
        const ContentClass& c = o.classes[p.pos];
        if (c.kind == ContentClass::Kind::Error)
            throw EInOutError(c.value, table_.FullPath(table_[groups_.members(pa->group)[p.pos]]));
        if (c.kind == ContentClass::Kind::Elsewhere)
            return false;
        if (c.kind == ContentClass::Kind::Unread)
            return pairs_.equal(a, b, &display_);
    }
    return o.classes[pa->pos].value == o.classes[pb->pos].value;
}

} // namespace zembra

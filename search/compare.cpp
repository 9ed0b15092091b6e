#include "compare.h"

#include "fs.h"
#include "io_error.h"
#include "scanned_file.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>

namespace zembra {

namespace {
// Large enough that big files stream at memory speed, small enough to stay in cache.
constexpr std::size_t kBlock = std::size_t{256} * 1024;
} // namespace

ContentComparer::ContentComparer(const FileTable& table, Display& display)
    : table_(table), display_(display), readahead_(table, findGroups()),
      classes_(table, display, readahead_), bufA_(kBlock), bufB_(kBlock) {}

ContentComparer::~ContentComparer() = default;

// Groups the entries of each name run by size; only groups of two or more can hold a pair.
// Returns their entries in table order (candidates_): what the walk may read.
const std::vector<int>& ContentComparer::findGroups() {
    const int n = table_.FileCount();
    std::vector<std::pair<std::int64_t, int>> bySize;
    for (int start = 0, end; start < n; start = end) {
        const std::string_view name = table_.name(table_[start]);
        for (end = start + 1; end < n && table_.name(table_[end]) == name; ++end) {
        }
        if (end - start < 2)
            continue;
        bySize.clear();
        for (int i = start; i < end; ++i)
            bySize.emplace_back(table_[i].Size, i);
        std::sort(bySize.begin(), bySize.end());
        for (std::size_t i = 0, j; i < bySize.size(); i = j) {
            for (j = i + 1; j < bySize.size() && bySize[j].first == bySize[i].first; ++j) {
            }
            if (j - i < 2)
                continue;
            groupStart_.push_back(static_cast<std::uint32_t>(members_.size()));
            for (std::size_t k = i; k < j; ++k)
                members_.push_back(bySize[k].second);
        }
    }
    groupStart_.push_back(static_cast<std::uint32_t>(members_.size()));
    std::vector<std::pair<int, Place>> byEntry;
    byEntry.reserve(members_.size());
    for (std::uint32_t g = 0; g + 1 < groupStart_.size(); ++g)
        for (std::uint32_t p = 0; p < groupSize(g); ++p)
            byEntry.push_back({members_[groupStart_[g] + p], {g, p}});
    std::sort(byEntry.begin(), byEntry.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    candidates_.reserve(byEntry.size());
    places_.reserve(byEntry.size());
    for (const auto& [entry, place] : byEntry) {
        candidates_.push_back(entry);
        places_.push_back(place);
    }
    return candidates_;
}

std::optional<ContentComparer::Place> ContentComparer::placeOf(int entry) const {
    const auto at = std::lower_bound(candidates_.begin(), candidates_.end(), entry);
    if (at == candidates_.end() || *at != entry)
        return std::nullopt;
    return places_[static_cast<std::size_t>(at - candidates_.begin())];
}

std::uint32_t ContentComparer::groupSize(std::uint32_t group) const {
    return groupStart_[group + 1] - groupStart_[group];
}

int ContentComparer::member(std::uint32_t group, int pos) const {
    return pos < 0 ? -1 : members_[groupStart_[group] + static_cast<std::uint32_t>(pos)];
}

// A group of three or more, sorted into classes on first need; nullptr for a pair.
const ContentComparer::Sorted* ContentComparer::sorted(std::uint32_t group) {
    const std::uint32_t m = groupSize(group);
    if (m < 3)
        return nullptr;
    if (auto at = sorted_.find(group); at != sorted_.end())
        return &at->second;
    Sorted s;
    s.classes = classes_.sort(std::vector<int>(members_.begin() + groupStart_[group],
                                               members_.begin() + groupStart_[group + 1]));
    s.nextError.assign(m, -1);
    for (int p = static_cast<int>(m) - 1, laterError = -1; p >= 0; --p) {
        s.nextError[static_cast<std::size_t>(p)] = laterError;
        if (s.classes[static_cast<std::size_t>(p)].kind == ContentClass::Kind::Error)
            laterError = p;
    }
    for (int p = 0; p < static_cast<int>(m); ++p)
        if (s.classes[static_cast<std::size_t>(p)].kind == ContentClass::Kind::Equal)
            s.ofClass[s.classes[static_cast<std::size_t>(p)].value].push_back(p);
    return &sorted_.emplace(group, std::move(s)).first->second;
}

int ContentComparer::nextCandidate(int base, int after) {
    readahead_.reached(base);
    const std::optional<Place> place = placeOf(base);
    if (!place)
        return -1;
    const int from =
        after == base ? static_cast<int>(place->pos) : static_cast<int>(placeOf(after)->pos);
    const Sorted* s = sorted(place->group);
    if (s == nullptr) // a pair: the other member, if it comes later
        return from == 0 ? member(place->group, 1) : -1;
    const ContentClass& own = s->classes[place->pos];
    if (own.kind == ContentClass::Kind::Elsewhere)
        return -1;
    // A base that failed fails at the first comparison, as a pairwise walk would.
    if (own.kind == ContentClass::Kind::Error)
        return from + 1 < static_cast<int>(groupSize(place->group)) ? member(place->group, from + 1)
                                                                    : -1;
    const std::vector<int>& mine = s->ofClass.at(own.value);
    const auto later = std::upper_bound(mine.begin(), mine.end(), from);
    const int same = later == mine.end() ? -1 : *later;
    const int error = s->nextError[static_cast<std::size_t>(from)];
    if (same < 0 || error < 0)
        return member(place->group, std::max(same, error));
    return member(place->group, std::min(same, error));
}

bool ContentComparer::CompareFiles(int a, int b) {
    if (a > table_.FileCount() - 1 || b > table_.FileCount() - 1)
        return false;
    if (table_[a].Size != table_[b].Size)
        return false;
    const std::optional<Place> pa = placeOf(a), pb = placeOf(b);
    if (!pa || !pb || pa->group != pb->group)
        return equalContents(a, b);
    const Sorted* s = sorted(pa->group);
    if (s == nullptr)
        return equalContents(a, b);
    // In the order a pairwise comparison meets them: the first file's failure, then the
    // second's.
    for (const Place& p : {*pa, *pb}) {
        const ContentClass& c = s->classes[p.pos];
        if (c.kind == ContentClass::Kind::Error)
            throw EInOutError(c.value);
        if (c.kind == ContentClass::Kind::Elsewhere)
            return false;
    }
    return s->classes[pa->pos].value == s->classes[pb->pos].value;
}

bool ContentComparer::equalContents(int a, int b) {
    // A path that no longer leads to the scanned file equals nothing.
    fs::UniqueFd fa = readahead_.open(a);
    if (!fa)
        return false;
    fs::UniqueFd fb = readahead_.open(b);
    if (!fb)
        return false;
    const auto size = static_cast<std::uint64_t>(table_[a].Size);
    if (size > kBlock) {
        ::posix_fadvise(fa.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
        ::posix_fadvise(fb.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    const bool equal = equalBytes(fa.get(), fb.get(), size);
    fa.close();
    fb.close();
    return equal;
}

bool ContentComparer::equalBytes(int fa, int fb, std::uint64_t size) {
    // Reads no further than the scanned size and what shows a file longer than that: equal
    // only when both files end exactly there, so a file that grew or shrank since differs
    // from its twin, and one that keeps growing cannot hold the run.
    for (std::uint64_t left = size;;) {
        const std::size_t na = fs::readNextBlock(fa, bufA_.data(), kBlock, left);
        const std::size_t nb = fs::readNextBlock(fb, bufB_.data(), kBlock, left);
        display_.keepAlive();
        if (na != nb || std::memcmp(bufA_.data(), bufB_.data(), na) != 0)
            return false;
        if (left < kBlock)
            return na == left;
        if (na < kBlock)
            return false;
        left -= na;
    }
}

} // namespace zembra

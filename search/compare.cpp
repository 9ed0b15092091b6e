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
// Returns their entries in table order: what the walk may read.
std::vector<int> ContentComparer::findGroups() {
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
            Group g;
            for (std::size_t k = i; k < j; ++k) {
                placeOf_[bySize[k].second] = {static_cast<int>(groups_.size()),
                                              static_cast<int>(k - i)};
                g.members.push_back(bySize[k].second);
            }
            groups_.push_back(std::move(g));
        }
    }
    std::vector<int> schedule;
    for (const Group& g : groups_)
        schedule.insert(schedule.end(), g.members.begin(), g.members.end());
    std::sort(schedule.begin(), schedule.end());
    return schedule;
}

ContentComparer::Group& ContentComparer::sorted(Group& g) {
    if (g.members.size() < 3 || !g.classes.empty())
        return g;
    g.classes = classes_.sort(g.members);
    const int m = static_cast<int>(g.members.size());
    g.nextError.assign(static_cast<std::size_t>(m), -1);
    for (int p = m - 1, laterError = -1; p >= 0; --p) {
        g.nextError[static_cast<std::size_t>(p)] = laterError;
        if (g.classes[static_cast<std::size_t>(p)].kind == ContentClass::Kind::Error)
            laterError = p;
    }
    for (int p = 0; p < m; ++p)
        if (g.classes[static_cast<std::size_t>(p)].kind == ContentClass::Kind::Equal)
            g.ofClass[g.classes[static_cast<std::size_t>(p)].value].push_back(p);
    return g;
}

int ContentComparer::nextCandidate(int base, int after) {
    readahead_.reached(base);
    const auto place = placeOf_.find(base);
    if (place == placeOf_.end())
        return -1;
    Group& g = sorted(groups_[static_cast<std::size_t>(place->second.group)]);
    const int from = after == base ? place->second.pos : placeOf_.at(after).pos;
    const auto at = [&g](int p) { return p < 0 ? -1 : g.members[static_cast<std::size_t>(p)]; };
    if (g.classes.empty()) // a pair: the other member, if it comes later
        return from == 0 ? at(1) : -1;
    const ContentClass& own = g.classes[static_cast<std::size_t>(place->second.pos)];
    if (own.kind == ContentClass::Kind::Elsewhere)
        return -1;
    // A base that failed fails at the first comparison, as a pairwise walk would.
    if (own.kind == ContentClass::Kind::Error)
        return from + 1 < static_cast<int>(g.members.size()) ? at(from + 1) : -1;
    const std::vector<int>& mine = g.ofClass.at(own.value);
    const auto later = std::upper_bound(mine.begin(), mine.end(), from);
    const int same = later == mine.end() ? -1 : *later;
    const int error = g.nextError[static_cast<std::size_t>(from)];
    if (same < 0 || error < 0)
        return at(std::max(same, error));
    return at(std::min(same, error));
}

bool ContentComparer::CompareFiles(int a, int b) {
    if (a > table_.FileCount() - 1 || b > table_.FileCount() - 1)
        return false;
    if (table_[a].Size != table_[b].Size)
        return false;
    const auto pa = placeOf_.find(a), pb = placeOf_.find(b);
    if (pa == placeOf_.end() || pb == placeOf_.end() || pa->second.group != pb->second.group)
        return equalContents(a, b);
    Group& g = sorted(groups_[static_cast<std::size_t>(pa->second.group)]);
    if (g.classes.empty())
        return equalContents(a, b);
    // In the order a pairwise comparison meets them: the first file's failure, then the
    // second's.
    for (const Place& p : {pa->second, pb->second}) {
        const ContentClass& c = g.classes[static_cast<std::size_t>(p.pos)];
        if (c.kind == ContentClass::Kind::Error)
            throw EInOutError(c.value);
        if (c.kind == ContentClass::Kind::Elsewhere)
            return false;
    }
    return g.classes[static_cast<std::size_t>(pa->second.pos)].value ==
           g.classes[static_cast<std::size_t>(pb->second.pos)].value;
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
    // Reads no further than the scanned size and one byte beyond it: equal only when both
    // files end exactly there, so a file that grew or shrank since differs from its twin,
    // and one that keeps growing cannot hold the run.
    for (std::uint64_t left = size;;) {
        const std::size_t want = left < kBlock ? static_cast<std::size_t>(left) + 1 : kBlock;
        const std::size_t na = fs::readFull(fa, bufA_.data(), want);
        const std::size_t nb = fs::readFull(fb, bufB_.data(), want);
        display_.keepAlive();
        if (na != nb || std::memcmp(bufA_.data(), bufB_.data(), na) != 0)
            return false;
        if (left < kBlock)
            return na == left;
        if (na < want)
            return false;
        left -= na;
    }
}

} // namespace zembra

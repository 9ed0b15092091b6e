#include "content_groups.h"

#include "stop.h"

#include <algorithm>
#include <functional>

namespace zembra {

namespace {

// The groups of one run, each in table order, appended to `groups`. `bySize` is scratch space,
// kept from run to run.
void groupBySize(const FileTable& table, int start, int end,
                 std::vector<std::pair<std::int64_t, int>>& bySize,
                 std::vector<std::vector<int>>& groups, Display& display) {
    bySize.clear();
    for (int i = start; i < end; ++i)
        bySize.emplace_back(table[i].Size(), i);
    sortKeepingAlive(bySize.begin(), bySize.end(), std::less<>(), display);
    for (std::size_t i = 0, j; i < bySize.size(); i = j) {
        for (j = i + 1; j < bySize.size() && bySize[j].first == bySize[i].first; ++j) {
        }
        if (j - i < 2)
            continue;
        std::vector<int> g;
        for (std::size_t k = i; k < j; ++k)
            g.push_back(bySize[k].second);
        groups.push_back(std::move(g));
    }
}

} // namespace

ContentGroups::ContentGroups(const FileTable& table, const Grouping& grouping, Display& display)
    : table_(table) {
    const int n = table.FileCount();
    std::vector<std::vector<int>> runGroups;
    std::vector<std::pair<std::int64_t, int>> bySize;
    std::vector<std::pair<int, Place>> byEntry;
    // Room for every entry from the start: growing by copying would move millions of them in
    // one piece, between two paints. Pages not reached are never touched.
    members_.reserve(static_cast<std::size_t>(std::max(n, 0)));
    start_.push_back(0);
    for (int start = 0, end, tick = 0; start < n; start = end) {
        if (start >= tick) {
            keepAliveOrStop(display);
            tick = start + 1024;
        }
        end = grouping.runEnd(table, start);
        if (end - start < 2)
            continue;
        runGroups.clear();
        groupBySize(table, start, end, bySize, runGroups, display);
        // Numbered in table order of their first entries.
        std::sort(runGroups.begin(), runGroups.end(),
                  [](const auto& a, const auto& b) { return a.front() < b.front(); });
        byEntry.clear();
        for (const auto& g : runGroups) {
            const std::uint32_t group = count();
            // A group that is a run of the table (each size of the content mode) finds its
            // entries' places by its bounds; others list every entry's place.
            const bool contiguous = g.back() - g.front() + 1 == static_cast<int>(g.size());
            contiguous_.push_back(contiguous);
            for (std::uint32_t p = 0; p < g.size() && !contiguous; ++p)
                byEntry.push_back({g[p], {group, p}});
            firsts_.push_back(g.front());
            members_.insert(members_.end(), g.begin(), g.end());
            start_.push_back(static_cast<std::uint32_t>(members_.size()));
        }
        // A run's entries follow those of the runs before it: sorted run by run, the
        // candidates are in table order.
        sortKeepingAlive(
            byEntry.begin(), byEntry.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; }, display);
        for (const auto& [entry, place] : byEntry) {
            candidates_.push_back(entry);
            places_.push_back(place);
        }
    }
}

std::optional<ContentGroups::Place> ContentGroups::placeOf(int entry) const {
    // An entry within the bounds of a group that is a run of the table is of that group.
    if (const int g = groupReachedAt(entry); g >= 0 && contiguous_[static_cast<std::size_t>(g)]) {
        const auto group = static_cast<std::uint32_t>(g);
        const auto pos = static_cast<std::uint32_t>(entry - firsts_[group]);
        if (pos < members(group).size())
            return Place{group, pos};
    }
    const auto at = std::lower_bound(candidates_.begin(), candidates_.end(), entry);
    if (at == candidates_.end() || *at != entry)
        return std::nullopt;
    return places_[static_cast<std::size_t>(at - candidates_.begin())];
}

int ContentGroups::groupReachedAt(int entry) const {
    return static_cast<int>(std::upper_bound(firsts_.begin(), firsts_.end(), entry) -
                            firsts_.begin()) -
           1;
}

std::uint64_t ContentGroups::bytes(std::uint32_t group) const {
    return static_cast<std::uint64_t>(table_[members(group).front()].Size()) *
           members(group).size();
}

} // namespace zembra

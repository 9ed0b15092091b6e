#include "names_of_one_file.h"

#include "stop.h"

#include <algorithm>
#include <tuple>

namespace zembra {

namespace {

struct Name {
    std::uint64_t dev;
    std::uint64_t ino;
    int entry;

    auto key() const { return std::tie(dev, ino, entry); }
    bool sameFile(const Name& o) const { return dev == o.dev && ino == o.ino; }
};

// The run of the grouping that holds `entry`: its first entry and the one after its last.
std::pair<int, int> runAround(const FileTable& table, const Grouping& grouping, int entry) {
    int start = entry;
    while (start > 0 && grouping.sameKey(table, table[start - 1], table[entry]))
        --start;
    return {start, grouping.runEnd(table, start)};
}

bool anyMarkedIn(const FileTable& table, int from, int to) {
    for (int i = from; i < to; ++i)
        if (table[i].DelMark)
            return true;
    return false;
}

// Within one run: each name of a file that has a paired name, linked to the name before it.
void linkNamesInRun(const FileTable& table, int from, int to, const std::vector<int>& paired,
                    std::vector<Name>& names, std::vector<Pair>& links, Display& display) {
    names.clear();
    for (int i = from; i < to; ++i)
        names.push_back({table[i].id.dev, table[i].id.ino, i});
    sortKeepingAlive(
        names.begin(), names.end(), [](const Name& a, const Name& b) { return a.key() < b.key(); },
        display);
    const auto isPaired = [&paired](int e) {
        return std::binary_search(paired.begin(), paired.end(), e);
    };
    for (std::size_t i = 0, j; i < names.size(); i = j) {
        bool anyPaired = isPaired(names[i].entry);
        for (j = i + 1; j < names.size() && names[j].sameFile(names[i]); ++j)
            anyPaired = anyPaired || isPaired(names[j].entry);
        if (!anyPaired)
            continue;
        for (std::size_t k = i + 1; k < j; ++k)
            links.push_back({names[k - 1].entry, names[k].entry});
    }
}

} // namespace

std::vector<Pair> namesOfPairedFiles(const FileTable& table, const Grouping& grouping,
                                     std::span<const Pair> pairs, Display& display) {
    std::vector<int> paired;
    paired.reserve(pairs.size() * 2);
    for (const Pair& p : pairs) {
        paired.push_back(p.base);
        paired.push_back(p.partner);
    }
    sortKeepingAlive(paired.begin(), paired.end(), std::less<>(), display);
    paired.erase(std::unique(paired.begin(), paired.end()), paired.end());
    std::vector<Pair> links;
    std::vector<Name> names;
    int runEnd = 0, looked = 0;
    for (int entry : paired) {
        if (entry < runEnd)
            continue; // its run was looked at with an earlier entry
        const auto [from, to] = runAround(table, grouping, entry);
        runEnd = to;
        // Two entries of a run that are both paired leave no further name unpaired.
        if (to - from > 2 && anyMarkedIn(table, from, to))
            linkNamesInRun(table, from, to, paired, names, links, display);
        if ((looked += to - from) >= 4096) {
            looked = 0;
            keepAliveOrStop(display);
        }
    }
    return links;
}

} // namespace zembra

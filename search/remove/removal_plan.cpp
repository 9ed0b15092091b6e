#include "removal_plan.h"

#include "check_modes.h"
#include "duplicate_groups.h"
#include "names_of_one_file.h"
#include "stop.h"

#include <algorithm>
#include <cassert>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace zembra {

namespace {

using FileKey = std::pair<std::uint64_t, std::uint64_t>; // device, inode

FileKey fileOf(const FileTable& table, int i) {
    return {table[i].id.dev, table[i].id.ino};
}

// The files that the given entries are, sorted for lookup, into `files`.
void filesOf(const FileTable& table, std::span<const int> entries, std::vector<FileKey>& files,
             Display& display) {
    files.clear();
    for (int i : entries)
        files.push_back(fileOf(table, i));
    sortKeepingAlive(files.begin(), files.end(), std::less<>(), display);
}

bool isAmong(const std::vector<FileKey>& files, const FileKey& f) {
    return std::binary_search(files.begin(), files.end(), f);
}

bool anyMarked(const FileTable& table, std::span<const int> entries) {
    return std::any_of(entries.begin(), entries.end(), [&](int i) { return table[i].DelMark; });
}

// What planning the groups needs, kept from group to group, so that a plan over millions of
// pairs allocates only for the groups that lose a file.
struct Scratch {
    std::vector<FileKey> going;
    std::vector<FileKey> spared;
};

// Which files stay where every file of a group would go.
enum class Spare : std::uint8_t {
    First,   // the file of the group's first entry
    Outside, // the files that also have a name outside the marked directories, else the first
};

// The files that stay of a group whose every file would go.
void spareFiles(const FileTable& table, std::span<const int> entries, Spare spare, Scratch& s,
                Display& display) {
    s.spared.clear();
    if (spare == Spare::Outside) {
        // Removing a name of such a file frees nothing, and it is the file the user keeps.
        for (int i : entries)
            if (!table[i].DelMark)
                s.spared.push_back(fileOf(table, i));
        sortKeepingAlive(s.spared.begin(), s.spared.end(), std::less<>(), display);
    }
    if (s.spared.empty())
        s.spared.push_back(fileOf(table, entries.front()));
}

// Splits one group, given as its entries in table order, and adds it to the plan if it loses
// a file. A file stays only if none of its entries goes: two entries of one file (hard links,
// or one file reached twice) cannot be told apart safely, so any marked entry counts against
// the file.
void planGroup(const FileTable& table, std::span<const int> entries, Spare spare, Scratch& s,
               RemovalPlan& plan, Display& display) {
    if (!anyMarked(table, entries))
        return; // nothing of it goes
    RemovalGroup g;
    for (int i : entries)
        if (table[i].DelMark)
            g.dropped.push_back(i);
    filesOf(table, g.dropped, s.going, display);
    const bool aFileStays = std::any_of(entries.begin(), entries.end(),
                                        [&](int i) { return !isAmong(s.going, fileOf(table, i)); });
    if (!aFileStays) {
        spareFiles(table, entries, spare, s, display);
        std::erase_if(g.dropped, [&](int i) { return isAmong(s.spared, fileOf(table, i)); });
        filesOf(table, g.dropped, s.going, display);
    }
    for (int i : entries)
        if (!isAmong(s.going, fileOf(table, i)))
            g.kept.push_back(i);
    assert(keepsAFile(table, g));
    if (!g.dropped.empty())
        plan.groups.push_back(std::move(g));
}

} // namespace

bool keepsAFile(const FileTable& table, const RemovalGroup& group) {
    std::vector<FileKey> going;
    NullDisplay nobody;
    filesOf(table, group.dropped, going, nobody);
    return std::any_of(group.kept.begin(), group.kept.end(),
                       [&](int i) { return !isAmong(going, fileOf(table, i)); });
}

std::vector<int> RemovalPlan::dropped() const {
    std::vector<int> all;
    for (const auto& g : groups)
        all.insert(all.end(), g.dropped.begin(), g.dropped.end());
    return all;
}

namespace {

// The entries that repeat another dropped entry's path: a directory registered twice, or
// inside another registered directory, gives each of its files one entry per registration.
// Sorted.
std::vector<int> repeatedPaths(const FileTable& table, const RemovalPlan& plan, Display& display) {
    std::vector<std::pair<FileKey, int>> going;
    for (const RemovalGroup& g : plan.groups)
        for (int i : g.dropped)
            going.emplace_back(fileOf(table, i), i);
    sortKeepingAlive(going.begin(), going.end(), std::less<>(), display);
    std::vector<int> repeated;
    for (std::size_t first = 0, k = 1; k < going.size(); ++k) {
        if (going[k].first != going[first].first) {
            first = k;
            continue;
        }
        // Names of one file: the same path only where it is the very entry's path again.
        const std::string path = table.FullPath(table[going[k].second]);
        for (std::size_t j = first; j < k; ++j)
            if (table.FullPath(table[going[j].second]) == path) {
                repeated.push_back(going[k].second);
                break;
            }
    }
    std::sort(repeated.begin(), repeated.end());
    return repeated;
}

// Each path goes once: its first dropped entry in table order stands for the others.
void dropEachPathOnce(const FileTable& table, RemovalPlan& plan, Display& display) {
    const std::vector<int> repeated = repeatedPaths(table, plan, display);
    if (repeated.empty())
        return;
    for (RemovalGroup& g : plan.groups)
        std::erase_if(g.dropped, [&](int i) {
            return std::binary_search(repeated.begin(), repeated.end(), i);
        });
    std::erase_if(plan.groups, [](const RemovalGroup& g) { return g.dropped.empty(); });
}

RemovalPlan planGroups(const FileTable& table, const std::vector<Pair>& pairs, Spare spare,
                       Display& display) {
    RemovalPlan plan;
    Scratch scratch;
    forEachGroup(
        pairs, display,
        // Most stretches of most runs: nothing marked, nothing to plan.
        [&table](std::span<const int> entries) { return anyMarked(table, entries); },
        [&](std::span<const int> group) {
            planGroup(table, group, spare, scratch, plan, display);
        });
    dropEachPathOnce(table, plan, display);
    return plan;
}

} // namespace

RemovalPlan planRemovals(const FileTable& table, const std::vector<Pair>& pairs, Display& display) {
    return planGroups(table, pairs, Spare::First, display);
}

RemovalPlan planRemovals(const FileTable& table, const std::vector<Pair>& pairs) {
    NullDisplay nobody;
    return planRemovals(table, pairs, nobody);
}

std::optional<std::vector<Pair>> withNamesOfOneFile(const FileTable& table,
                                                    const std::vector<Pair>& pairs,
                                                    const ComparisonMode& mode, Display& display) {
    if (!mode.comparesContents())
        return std::nullopt;
    std::vector<Pair> joined = namesOfPairedFiles(table, mode.grouping(), pairs, display);
    if (joined.empty())
        return std::nullopt;
    joined.insert(joined.end(), pairs.begin(), pairs.end());
    return joined;
}

RemovalPlan planRemovals(const FileTable& table, const std::vector<Pair>& pairs,
                         const ComparisonMode& mode, Display& display) {
    if (!mode.comparesContents())
        return planRemovals(table, pairs, display);
    const auto joined = withNamesOfOneFile(table, pairs, mode, display);
    return planGroups(table, joined ? *joined : pairs, Spare::Outside, display);
}

} // namespace zembra

#include "removal_plan.h"

#include "duplicate_groups.h"
#include "stop.h"

#include <algorithm>
#include <cassert>
#include <span>

namespace zembra {

namespace {

using FileKey = std::pair<std::uint32_t, std::uint64_t>; // device index, inode

FileKey fileOf(const FileTable& table, int i) {
    return {table[i].devIndex, table[i].ino};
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

// Splits one group, given as its entries in table order, and adds it to the plan if it loses
// a file. A file stays only if none of its entries goes: two entries of one file (hard links,
// or one file reached twice) cannot be told apart safely, so any marked entry counts against
// the file.
void planGroup(const FileTable& table, std::span<const int> entries, std::vector<FileKey>& going,
               RemovalPlan& plan, Display& display) {
    if (!anyMarked(table, entries))
        return; // nothing of it goes
    RemovalGroup g;
    for (int i : entries)
        if (table[i].DelMark)
            g.dropped.push_back(i);
    filesOf(table, g.dropped, going, display);
    const bool aFileStays = std::any_of(entries.begin(), entries.end(),
                                        [&](int i) { return !isAmong(going, fileOf(table, i)); });
    if (!aFileStays) {
        // Every copy would go: the file of the group's first entry stays.
        const FileKey spared = fileOf(table, entries.front());
        std::erase_if(g.dropped, [&](int i) { return fileOf(table, i) == spared; });
        filesOf(table, g.dropped, going, display);
    }
    for (int i : entries)
        if (!isAmong(going, fileOf(table, i)))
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

RemovalPlan planRemovals(const FileTable& table, const std::vector<Pair>& pairs, Display& display) {
    RemovalPlan plan;
    std::vector<FileKey> going;
    forEachGroup(
        pairs, display,
        // Most stretches of most runs: nothing marked, nothing to plan.
        [&table](std::span<const int> entries) { return anyMarked(table, entries); },
        [&](std::span<const int> group) { planGroup(table, group, going, plan, display); });
    return plan;
}

RemovalPlan planRemovals(const FileTable& table, const std::vector<Pair>& pairs) {
    NullDisplay nobody;
    return planRemovals(table, pairs, nobody);
}

} // namespace zembra

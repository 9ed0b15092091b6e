#include "deletion_plan.h"

#include <algorithm>
#include <cassert>
#include <numeric>

namespace zembra {

namespace {

using FileKey = std::pair<std::uint32_t, std::uint64_t>; // device index, inode

FileKey fileOf(const FileTable& table, int i) {
    return {table[i].devIndex, table[i].ino};
}

// The files that the given entries are, sorted for lookup.
std::vector<FileKey> filesOf(const FileTable& table, const std::vector<int>& entries) {
    std::vector<FileKey> files;
    files.reserve(entries.size());
    for (int i : entries)
        files.push_back(fileOf(table, i));
    std::sort(files.begin(), files.end());
    return files;
}

bool isAmong(const std::vector<FileKey>& files, const FileKey& f) {
    return std::binary_search(files.begin(), files.end(), f);
}

// Splits one group, given as the table indices of its entries. A file stays only if none of
// its entries goes: two entries of one file (hard links, or one file reached twice) cannot be
// told apart safely, so any marked entry counts against the file.
DeletionGroup splitGroup(const FileTable& table, std::vector<int> entries) {
    std::sort(entries.begin(), entries.end());
    entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
    DeletionGroup g;
    for (int i : entries)
        if (table[i].DelMark)
            g.dropped.push_back(i);
    std::vector<FileKey> going = filesOf(table, g.dropped);
    const bool aFileStays = std::any_of(entries.begin(), entries.end(),
                                        [&](int i) { return !isAmong(going, fileOf(table, i)); });
    if (!aFileStays) {
        // Every copy would go: the file of the group's first entry stays.
        const FileKey spared = fileOf(table, entries.front());
        std::erase_if(g.dropped, [&](int i) { return fileOf(table, i) == spared; });
        going = filesOf(table, g.dropped);
    }
    for (int i : entries)
        if (!isAmong(going, fileOf(table, i)))
            g.kept.push_back(i);
    return g;
}

// The entries that pairs join, directly or through others: each group in table order, the
// groups in table order of their first entries. An entry may be the partner of two bases
// (two names of one file, each paired with the same copy), so a group is not always a chain.
std::vector<std::vector<int>> joinedByPairs(const std::vector<Pair>& pairs) {
    std::vector<int> entries;
    entries.reserve(2 * pairs.size());
    for (const Pair& p : pairs) {
        entries.push_back(p.base);
        entries.push_back(p.partner);
    }
    std::sort(entries.begin(), entries.end());
    entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
    const auto indexOf = [&entries](int entry) {
        return static_cast<std::size_t>(std::lower_bound(entries.begin(), entries.end(), entry) -
                                        entries.begin());
    };
    // Each entry's way to the first entry of its group.
    std::vector<std::size_t> up(entries.size());
    std::iota(up.begin(), up.end(), std::size_t{0});
    const auto first = [&up](std::size_t i) {
        while (up[i] != i)
            i = up[i] = up[up[i]];
        return i;
    };
    for (const Pair& p : pairs) {
        const std::size_t a = first(indexOf(p.base)), b = first(indexOf(p.partner));
        up[std::max(a, b)] = std::min(a, b);
    }
    std::vector<std::vector<int>> groups;
    std::vector<std::size_t> groupOf(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::size_t f = first(i);
        if (f == i) {
            groupOf[i] = groups.size();
            groups.emplace_back();
        }
        groups[groupOf[f]].push_back(entries[i]);
    }
    return groups;
}

} // namespace

bool keepsAFile(const FileTable& table, const DeletionGroup& group) {
    const std::vector<FileKey> going = filesOf(table, group.dropped);
    return std::any_of(group.kept.begin(), group.kept.end(),
                       [&](int i) { return !isAmong(going, fileOf(table, i)); });
}

std::vector<int> DeletionPlan::dropped() const {
    std::vector<int> all;
    for (const auto& g : groups)
        all.insert(all.end(), g.dropped.begin(), g.dropped.end());
    return all;
}

DeletionPlan planDeletions(const FileTable& table, const std::vector<Pair>& pairs) {
    DeletionPlan plan;
    for (std::vector<int>& group : joinedByPairs(pairs)) {
        DeletionGroup g = splitGroup(table, std::move(group));
        assert(keepsAFile(table, g));
        if (!g.dropped.empty())
            plan.groups.push_back(std::move(g));
    }
    return plan;
}

} // namespace zembra

#include "deletion_plan.h"

#include <algorithm>
#include <cassert>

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
    std::vector<int> group;
    auto close = [&] {
        DeletionGroup g = splitGroup(table, std::move(group));
        assert(keepsAFile(table, g));
        if (!g.dropped.empty())
            plan.groups.push_back(std::move(g));
        group.clear();
    };
    for (std::size_t p = 0; p < pairs.size(); ++p) {
        // The partner of a pair is the next base, so a pair whose base is the previous
        // partner continues the same group.
        if (p > 0 && pairs[p].base != pairs[p - 1].partner)
            close();
        group.push_back(pairs[p].base);
        group.push_back(pairs[p].partner);
    }
    if (!group.empty())
        close();
    return plan;
}

} // namespace zembra

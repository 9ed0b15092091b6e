#include "deletion_plan.h"

#include <algorithm>
#include <cassert>
#include <numeric>
#include <span>
#include <utility>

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

// Splits one group, given as the table indices of its entries in table order. A file stays
// only if none of its entries goes: two entries of one file (hard links, or one file reached
// twice) cannot be told apart safely, so any marked entry counts against the file.
DeletionGroup splitGroup(const FileTable& table, std::span<const int> entries) {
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

// The entries that pairs join, directly or through others, group by group: each group in
// table order, the groups in table order of their first entries. An entry may be the partner
// of two bases (two names of one file, each paired with the same copy), so a group is not
// always a chain. Flat, so that a run of millions of pairs needs no allocation per group.
struct JoinedGroups {
    std::vector<int> entries;          // group by group
    std::vector<std::uint32_t> starts; // where each group begins in `entries`, and the end

    std::span<const int> group(std::size_t g) const {
        return {entries.data() + starts[g], starts[g + 1] - starts[g]};
    }
};

JoinedGroups joinedByPairs(const std::vector<Pair>& pairs) {
    std::vector<int> paired;
    paired.reserve(2 * pairs.size());
    for (const Pair& p : pairs) {
        paired.push_back(p.base);
        paired.push_back(p.partner);
    }
    std::sort(paired.begin(), paired.end());
    paired.erase(std::unique(paired.begin(), paired.end()), paired.end());
    const auto indexOf = [&paired](int entry) {
        return static_cast<std::uint32_t>(std::lower_bound(paired.begin(), paired.end(), entry) -
                                          paired.begin());
    };
    // Each entry's way to the first entry of its group.
    std::vector<std::uint32_t> up(paired.size());
    std::iota(up.begin(), up.end(), std::uint32_t{0});
    const auto first = [&up](std::uint32_t i) {
        while (up[i] != i)
            i = up[i] = up[up[i]];
        return i;
    };
    for (const Pair& p : pairs) {
        const std::uint32_t a = first(indexOf(p.base)), b = first(indexOf(p.partner));
        up[std::max(a, b)] = std::min(a, b);
    }
    // Number the groups by their first entries and count their members: each entry's way
    // up becomes its group's number, a group's first entry (its own way up) numbered first.
    JoinedGroups out;
    for (std::uint32_t i = 0; i < paired.size(); ++i)
        up[i] = first(i);
    std::vector<std::uint32_t>& groupOf = up;
    for (std::uint32_t i = 0; i < paired.size(); ++i) {
        if (up[i] == i) {
            groupOf[i] = static_cast<std::uint32_t>(out.starts.size());
            out.starts.push_back(0);
        } else {
            groupOf[i] = groupOf[up[i]]; // numbered already: the first entry comes first
        }
        ++out.starts[groupOf[i]];
    }
    std::uint32_t at = 0;
    for (std::uint32_t& start : out.starts)
        at += std::exchange(start, at);
    out.starts.push_back(at);
    out.entries.resize(paired.size());
    std::vector<std::uint32_t> next(out.starts.begin(), out.starts.end() - 1);
    for (std::uint32_t i = 0; i < paired.size(); ++i)
        out.entries[next[groupOf[i]]++] = paired[i];
    return out;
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
    const JoinedGroups joined = joinedByPairs(pairs);
    for (std::size_t g = 0; g + 1 < joined.starts.size(); ++g) {
        const std::span<const int> group = joined.group(g);
        if (std::none_of(group.begin(), group.end(), [&](int i) { return table[i].DelMark; }))
            continue; // nothing of it goes
        DeletionGroup split = splitGroup(table, group);
        assert(keepsAFile(table, split));
        if (!split.dropped.empty())
            plan.groups.push_back(std::move(split));
    }
    return plan;
}

} // namespace zembra

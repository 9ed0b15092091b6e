#include "removal_plan.h"

#include "names_of_one_file.h"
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

// Keeps the display alive, and polls it for a stop, every few thousand steps of the plan.
class Pace {
  public:
    explicit Pace(Display& display) : display_(display) {}
    void step(std::size_t steps) {
        if ((done_ += steps) >= 4096) {
            done_ = 0;
            keepAliveOrStop(display_);
        }
    }

  private:
    Display& display_;
    std::size_t done_ = 0;
};

// What planning one stretch of pairs needs, kept from stretch to stretch, so that a plan over
// millions of pairs allocates only for the groups that lose a file.
struct Scratch {
    std::vector<int> entries;        // of the stretch, in table order, each once
    std::vector<std::size_t> up;     // per entry: on the way to its group's first entry
    std::vector<std::size_t> starts; // per entry: where its group's members begin, if it is first
    std::vector<std::size_t> fill;
    std::vector<int> members; // group by group, each in table order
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

// Puts the entries that the stretch's pairs join, directly or through others, together:
// `s.members` holds each group in table order, the groups in table order of their first
// entries, and `s.starts` where each begins. An entry may be the partner of two bases (two
// names of one file, each paired with the same copy), so a group is not always a chain.
void joinGroups(std::span<const Pair> pairs, Scratch& s) {
    const std::size_t n = s.entries.size();
    const auto indexOf = [&s](int entry) {
        return static_cast<std::size_t>(
            std::lower_bound(s.entries.begin(), s.entries.end(), entry) - s.entries.begin());
    };
    s.up.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        s.up[i] = i;
    const auto first = [&s](std::size_t i) {
        while (s.up[i] != i)
            i = s.up[i] = s.up[s.up[i]];
        return i;
    };
    for (const Pair& p : pairs) {
        const std::size_t a = first(indexOf(p.base)), b = first(indexOf(p.partner));
        s.up[std::max(a, b)] = std::min(a, b);
    }
    // Grouped by their first entries, which come in table order.
    s.starts.assign(n + 1, 0);
    for (std::size_t i = 0; i < n; ++i)
        ++s.starts[(s.up[i] = first(i)) + 1];
    for (std::size_t i = 0; i < n; ++i)
        s.starts[i + 1] += s.starts[i];
    s.fill.assign(s.starts.begin(), s.starts.end() - 1);
    s.members.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        s.members[s.fill[s.up[i]]++] = s.entries[i];
}

// Plans the groups of a stretch of pairs that no group reaches beyond.
void planStretch(const FileTable& table, std::span<const Pair> pairs, Spare spare, Scratch& s,
                 RemovalPlan& plan, Pace& pace, Display& display) {
    s.entries.clear();
    for (const Pair& p : pairs) {
        s.entries.push_back(p.base);
        s.entries.push_back(p.partner);
    }
    sortKeepingAlive(s.entries.begin(), s.entries.end(), std::less<>(), display);
    s.entries.erase(std::unique(s.entries.begin(), s.entries.end()), s.entries.end());
    if (!anyMarked(table, s.entries))
        return; // most stretches of most runs: nothing marked, nothing to plan
    joinGroups(pairs, s);
    for (std::size_t g = 0; g < s.entries.size(); ++g) {
        const std::size_t from = s.starts[g], to = s.starts[g + 1];
        if (from == to)
            continue; // not a group's first entry
        planGroup(table, std::span<const int>(s.members).subspan(from, to - from), spare, s, plan,
                  display);
        pace.step(to - from);
    }
}

// The pairs with each one's earlier entry as its base, in table order of the bases: the walk
// gives them so, other callers may not.
std::span<const Pair> inTableOrder(const std::vector<Pair>& pairs, std::vector<Pair>& copy,
                                   Display& display) {
    const auto byBase = [](const Pair& a, const Pair& b) { return a.base < b.base; };
    if (std::all_of(pairs.begin(), pairs.end(), [](const Pair& p) { return p.base < p.partner; }) &&
        std::is_sorted(pairs.begin(), pairs.end(), byBase))
        return pairs;
    copy.clear();
    for (const Pair& p : pairs)
        copy.push_back({std::min(p.base, p.partner), std::max(p.base, p.partner)});
    sortKeepingAlive(copy.begin(), copy.end(), byBase, display);
    return copy;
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

RemovalPlan planGroups(const FileTable& table, const std::vector<Pair>& pairs, Spare spare,
                       Display& display) {
    std::vector<Pair> copy;
    const std::span<const Pair> ordered = inTableOrder(pairs, copy, display);
    RemovalPlan plan;
    Scratch scratch;
    Pace pace(display);
    // A stretch ends where the next base lies beyond every entry paired so far: no later pair
    // can join an entry before it, so its groups are whole.
    for (std::size_t from = 0, to; from < ordered.size(); from = to) {
        int reach = ordered[from].partner;
        for (to = from + 1; to < ordered.size() && ordered[to].base <= reach; ++to)
            reach = std::max(reach, ordered[to].partner);
        planStretch(table, ordered.subspan(from, to - from), spare, scratch, plan, pace, display);
        pace.step(to - from);
    }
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

RemovalPlan planRemovals(const FileTable& table, const std::vector<Pair>& pairs, CheckMode mode,
                         Display& display) {
    if (!comparesContents(mode))
        return planRemovals(table, pairs, display);
    std::vector<Pair> joined = namesOfPairedFiles(table, groupingFor(mode), pairs, display);
    if (joined.empty())
        return planGroups(table, pairs, Spare::Outside, display);
    joined.insert(joined.end(), pairs.begin(), pairs.end());
    return planGroups(table, joined, Spare::Outside, display);
}

} // namespace zembra

// The deletion plan over many pairs: the same groups however the pairs are given and however
// they interleave, and a plan of millions that keeps the window alive and stops when asked.
// The plan reads only the table (marks, file identities, and paths where two entries are one
// file), so these tables are filled directly, an entry's name its index, as hard links are; the
// plans of scanned trees are tested with the pass (duplicate_pass_test, safety_test).

#include "removal_plan.h"
#include "stop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>

namespace zembra {
namespace {

struct Entry {
    std::uint64_t ino;
    bool marked;
};

FileTable tableOf(const std::vector<Entry>& entries) {
    FileTable table;
    const std::uint32_t root = table.dirs.addRoot("/nowhere", 1, 1);
    for (const Entry& e : entries)
        table.add(root, "x" + std::to_string(table.FileCount()), {1, e.ino, 0, 0, 0}, 0, e.marked);
    return table;
}

using Groups = std::vector<std::pair<std::vector<int>, std::vector<int>>>; // kept, dropped

Groups groupsOf(const RemovalPlan& plan) {
    Groups g;
    for (const RemovalGroup& d : plan.groups)
        g.emplace_back(d.kept, d.dropped);
    return g;
}

// The plan as the rules state it, the slow way: a group is every entry that pairs join; a
// file goes when one of its entries is marked, unless that leaves no file of the group, and
// then the file of its first entry stays; the marked entries of the files that go are dropped.
Groups planByTheRules(const FileTable& table, const std::vector<Pair>& pairs) {
    std::map<int, int> groupOf; // entry -> smallest entry joined to it
    for (const Pair& p : pairs)
        groupOf[p.base] = p.base, groupOf[p.partner] = p.partner;
    for (bool changed = true; changed;) {
        changed = false;
        for (const Pair& p : pairs) {
            const int g = std::min(groupOf[p.base], groupOf[p.partner]);
            changed |= groupOf[p.base] != g || groupOf[p.partner] != g;
            groupOf[p.base] = groupOf[p.partner] = g;
        }
    }
    std::map<int, std::vector<int>> members;
    for (const auto& [entry, group] : groupOf)
        members[group].push_back(entry);
    Groups plan;
    for (const auto& [first, entries] : members) {
        std::set<std::uint64_t> going;
        for (int i : entries)
            if (table[i].DelMark)
                going.insert(table[i].id.ino);
        if (std::all_of(entries.begin(), entries.end(),
                        [&](int i) { return going.count(table[i].id.ino) > 0; }))
            going.erase(table[first].id.ino);
        std::vector<int> kept, dropped;
        for (int i : entries) {
            if (going.count(table[i].id.ino) == 0)
                kept.push_back(i);
            else if (table[i].DelMark)
                dropped.push_back(i); // another name of a going file, unmarked, is neither
        }
        if (!dropped.empty())
            plan.emplace_back(kept, dropped);
    }
    return plan;
}

// Random tables with hard links and marks, and pairs as the walks give them (each base
// once, in table order, a later partner, near or far: groups that interleave) or shuffled
// with base and partner swapped: the plan is the rules' plan every time.
TEST(RemovalPlan, IsTheRulesPlanForPairsInAnyOrderAndInterleavedGroups) {
    std::mt19937 random(17);
    for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE(trial);
        const int n = 2 + static_cast<int>(random() % 40);
        std::vector<Entry> entries;
        for (int i = 0; i < n; ++i)
            entries.push_back({random() % static_cast<std::uint64_t>(n), random() % 2 == 0});
        const FileTable table = tableOf(entries);
        std::vector<Pair> pairs;
        for (int base = 0; base + 1 < n; ++base)
            if (random() % 3 != 0) {
                const int reach = 1 + static_cast<int>(random() % (trial % 2 == 0 ? 3 : 12));
                pairs.push_back({base, std::min(n - 1, base + reach)});
            }
        const Groups expected = planByTheRules(table, pairs);

        EXPECT_EQ(groupsOf(planRemovals(table, pairs)), expected);
        std::vector<Pair> shuffled = pairs;
        std::shuffle(shuffled.begin(), shuffled.end(), random);
        for (Pair& p : shuffled)
            if (random() % 2 == 0)
                std::swap(p.base, p.partner);
        EXPECT_EQ(groupsOf(planRemovals(table, shuffled)), expected);
    }
}

// Counts the display's keep-alives and asks for a stop at the third.
class StopsAtThirdKeepAlive : public NullDisplay {
  public:
    int keepAlives = 0;
    void keepAlive() override { ++keepAlives; }
    bool stopRequested() const override { return keepAlives >= 3; }
};

// A plan of many pairs gives the display its turn as it goes, whether the pairs form many
// small groups or one long chain, and ends as soon as a stop is asked for.
TEST(RemovalPlan, APlanOfManyPairsKeepsTheDisplayAliveAndStopsWhenAsked) {
    constexpr int kEntries = 60000;
    const FileTable table = tableOf([] {
        std::vector<Entry> entries;
        for (int i = 0; i < kEntries; ++i)
            entries.push_back({static_cast<std::uint64_t>(i), true});
        return entries;
    }());
    std::vector<Pair> manyGroups, oneChain;
    for (int i = 0; i + 1 < kEntries; ++i) {
        if (i % 2 == 0)
            manyGroups.push_back({i, i + 1});
        oneChain.push_back({i, i + 1});
    }
    for (const auto* pairs : {&manyGroups, &oneChain}) {
        StopsAtThirdKeepAlive display;
        EXPECT_THROW(planRemovals(table, *pairs, display), RunStopped);
        EXPECT_EQ(display.keepAlives, 3);
    }
}

} // namespace
} // namespace zembra

#pragma once

#include "display.h"
#include "file_table.h"
#include "pair_walk.h"

#include <vector>

namespace zembra {

// One group of duplicates, the entries that the walk's pairs join, split into the entries
// whose files stay and the entries that go, each in table order. Invariant:
// `kept` is not empty, and none of its entries is a file that an entry of `dropped` is.
struct RemovalGroup {
    std::vector<int> kept;
    std::vector<int> dropped;
};

// The groups that lose a file, in table order.
struct RemovalPlan {
    std::vector<RemovalGroup> groups;

    // Every dropped entry, in table order.
    std::vector<int> dropped() const;
};

// Decides which entries the removal pass removes: Matched and DelMark, except that a group
// whose every file would go keeps the file of its first entry (no entry of that file goes).
// Keeps the display alive through millions of pairs and polls it for a stop (RunStopped).
RemovalPlan planRemovals(const FileTable& table, const std::vector<Pair>& pairs, Display& display);
// The same, for a caller that shows nothing.
RemovalPlan planRemovals(const FileTable& table, const std::vector<Pair>& pairs);

// Whether the group keeps a file that none of its dropped entries is.
bool keepsAFile(const FileTable& table, const RemovalGroup& group);

} // namespace zembra

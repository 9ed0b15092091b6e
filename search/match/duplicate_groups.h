#pragma once

#include "display.h"
#include "pair_walk.h"

#include <functional>
#include <span>
#include <vector>

namespace zembra {

// The groups of duplicates: the entries that the pairs join, directly or through others. An
// entry may be the partner of two bases (two names of one file, each paired with the same
// copy), so a group is not always a chain. Calls `each` with every group's entries in table
// order, the groups in table order of their first entries.
//
// The pairs are taken in stretches that no group reaches beyond, so that millions of pairs
// need memory for the largest stretch only. `wanted`, given a stretch's entries (in table
// order, each once), may pass over it before its groups are formed. Keeps the display alive
// and polls it for a stop (RunStopped).
void forEachGroup(const std::vector<Pair>& pairs, Display& display,
                  const std::function<bool(std::span<const int> entries)>& wanted,
                  const std::function<void(std::span<const int> group)>& each);

} // namespace zembra

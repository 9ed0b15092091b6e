#pragma once

#include "display.h"
#include "file_table.h"
#include "grouping.h"
#include "pair_walk.h"

#include <span>
#include <vector>

namespace zembra {

// The names of a paired file that no pair names. A file is never its own duplicate, so the
// walk passes over a second name of a file in its run (a hard link, or a directory reached
// twice): a name that comes after every other copy of its run stands in no pair, yet it is
// the very file that another of its names stands for. Links each such name to a paired name
// of its file in the same run of `grouping`, as a pair (earlier entry first), so that the
// removal plan's groups hold every name of each file they hold. Runs without a marked entry
// are left out: nothing of them goes. Keeps the display alive through large runs, and polls
// it for a stop (RunStopped).
std::vector<Pair> namesOfPairedFiles(const FileTable& table, const Grouping& grouping,
                                     std::span<const Pair> pairs, Display& display);

} // namespace zembra

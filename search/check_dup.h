#pragma once

#include "display.h"
#include "file_table.h"
#include "pair_walk.h"
#include "removal_pass.h"
#include "removal_plan.h"
#include "run_options.h"

#include <cstddef>
#include <vector>

namespace zembra {

// What a search found: every pair, in report order, and the removals they call for.
struct SearchResult {
    std::vector<Pair> pairs;
    RemovalPlan plan;
};

struct PassSummary {
    std::size_t pairs = 0;
    std::size_t deleted = 0; // files removed by the run's action (a dry run: it would remove)
    std::size_t skipped = 0; // planned removals that did not happen
};

// The duplicate pass's first half over an ordered table: the pair walk, its lines put on
// record, then the removal plan. Nothing is removed yet.
SearchResult findDuplicates(FileTable& table, CheckMode mode, Display& display);

// The whole duplicate pass, for a caller with nothing to review: findDuplicates, then the
// removals the plan calls for, carried out the options' way.
PassSummary CheckDup(FileTable& table, const RunOptions& options, Display& display);

} // namespace zembra

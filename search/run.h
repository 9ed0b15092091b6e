#pragma once

#include "display.h"
#include "file_table.h"
#include "pair_walk.h"
#include "removal_pass.h"
#include "removal_plan.h"
#include "run_options.h"
#include "search_set.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace zembra {

// What a search found: every pair, in report order, and the removals they call for.
struct SearchResult {
    std::vector<Pair> pairs;
    RemovalPlan plan;
};

// What a run did, for a caller with nothing to review.
struct PassSummary {
    std::size_t pairs = 0;
    std::size_t deleted = 0; // files removed by the run's action (a dry run: it would remove)
    std::size_t skipped = 0; // planned removals that did not happen
};

// The pipeline, in two phases with the front end's review between them:
//
//   runSearch   scan every slot → order the table → compare each run of one key and walk it
//               for its pairs (pair lines on record) → plan
//   carryOut    the plan's removals, one file at a time, each line on record before it goes
//
// Both throw EInOutError; what was reported before the error stays reported. Running out of
// memory throws it with ENOMEM (runSearch empties the table first); any other failure
// becomes EInOutError too (a system error's errno, else EIO). A stop that the display asks
// for throws RunStopped: what was reported stays reported, and nothing more is removed.

// Empties the table, scans each slot in slot order (relative paths resolve against `base`),
// orders the table in the mode's order, then finds the pairs and plans their removals. Only
// `options.mode` counts here, its row looked up once for every stage: how the plan is
// carried out is carryOut's.
SearchResult runSearch(const SearchSet& set, FileTable& table, const RunOptions& options,
                       std::string_view base, Display& display);

// Carries out a plan of runSearch's, reviewed or not, the options' way.
RemovalSummary carryOut(const FileTable& table, const RemovalPlan& plan, const RunOptions& options,
                        Display& display);

// Both phases, for a caller with nothing to review: the removals go the options' way.
PassSummary searchAndRemove(const SearchSet& set, FileTable& table, const RunOptions& options,
                            std::string_view base, Display& display);

} // namespace zembra

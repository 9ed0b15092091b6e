#pragma once

#include "display.h"
#include "file_table.h"
#include "pair_walk.h"
#include "removal_pass.h"
#include "removal_plan.h"
#include "report_lines.h"
#include "run_options.h"

#include <cstddef>

namespace zembra {

struct PassSummary {
    std::size_t pairs = 0;
    std::size_t deleted = 0; // files removed by the run's action (a dry run: it would remove)
    std::size_t skipped = 0; // planned removals that did not happen
};

// The whole duplicate pass over an ordered table: the pair walk, its lines put on record,
// the removal plan, shown for review when it removes anything, then the removals.
PassSummary CheckDup(FileTable& table, const RunOptions& options, Display& display);

} // namespace zembra

#pragma once

#include "deletion.h"
#include "deletion_plan.h"
#include "display.h"
#include "file_table.h"
#include "pair_walk.h"
#include "report_lines.h"

#include <cstddef>

namespace zembra {

struct PassSummary {
    std::size_t pairs = 0;
    std::size_t deleted = 0;
};

// The whole duplicate pass over an ordered table: the pair walk, its lines put on record,
// the deletion plan, then the deletions.
PassSummary CheckDup(FileTable& table, CheckMode mode, Display& display);

} // namespace zembra

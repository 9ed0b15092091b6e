#pragma once

#include "file_table.h"
#include "removal.h"
#include "removal_plan.h"

#include <cstddef>
#include <vector>

namespace zembra {

// One removal of the plan as the pass takes it: the step, and the group it belongs to. The
// step relies on the group's first kept entry; when that one is no longer the file the scan
// found, the group's next kept entry that is takes its place (step.keep).
struct PlannedStep {
    RemovalStep step;
    std::size_t group = 0; // index into RemovalPlan::groups
};

// The plan's removals by the way `way`, one step per dropped entry, in table order (groups
// may interleave: x, y, y, x of two contents), as the report has always listed them. A group
// that would keep no file gives none, whatever the plan says.
std::vector<PlannedStep> plannedSteps(const FileTable& table, const RemovalPlan& plan,
                                      RemovalAction way);

} // namespace zembra

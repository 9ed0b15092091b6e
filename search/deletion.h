#pragma once

#include "deletion_plan.h"
#include "display.h"

#include <cstddef>

namespace zembra {

// Carries out the plan group by group, in table order. Before each deletion a kept file of
// the group must still be the file the scan found, unchanged; if none is, nothing more of the
// group goes. Each dropped file is deleted only if it is itself unchanged, and each deletion
// is reported and put on record before the next. A file that cannot be deleted is passed
// over silently. Returns the count deleted.
std::size_t carryOutDeletions(const FileTable& table, const DeletionPlan& plan, Display& display);

} // namespace zembra

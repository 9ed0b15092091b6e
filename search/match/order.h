#pragma once

#include "display.h"
#include "file_table.h"
#include "grouping.h"

namespace zembra {

// Puts the table in the grouping's order on a thread of its own, keeping the display alive
// meanwhile: ordering millions of entries takes seconds, and a window must not freeze for
// them. A stop the display asks for ends it within a few thousand comparisons: the table is
// emptied, and RunStopped thrown.
void orderTable(FileTable& table, const Grouping& grouping, Display& display);

} // namespace zembra

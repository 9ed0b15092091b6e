#pragma once

#include "display.h"
#include "file_table.h"

namespace zembra {

// Puts the table in file-name order (FileTable::order) on a thread of its own, keeping the
// display alive meanwhile: ordering millions of entries takes seconds, and a window must
// not freeze for them.
void orderTable(FileTable& table, Display& display);

} // namespace zembra

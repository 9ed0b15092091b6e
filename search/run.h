#pragma once

#include "check_dup.h"
#include "display.h"
#include "file_table.h"
#include "run_options.h"
#include "search_set.h"

#include <string_view>

namespace zembra {

// One run over the search set: empty the table, scan each slot in slot order, tell the
// display that the scan ended, order the table, then the duplicate pass. Relative paths
// resolve against `base`. Throws EInOutError; what was reported before the error stays
// reported. Running out of memory throws it with ENOMEM, after emptying the table; any other
// failure becomes EInOutError too (a system error's errno, else EIO). A stop that the display
// asks for throws RunStopped: what was reported stays reported, and nothing more is removed.
PassSummary runSearch(const SearchSet& set, FileTable& table, const RunOptions& options,
                      std::string_view base, Display& display);

} // namespace zembra

#pragma once

#include "check_modes.h"
#include "display.h"
#include "file_table.h"

#include <vector>

namespace zembra {

struct Pair {
    int base;
    int partner;
};

// The pair walk: finds the pairs in a table in the mode's order (its grouping), reports each as
// a pair line, marks both entries Matched and keeps the counter and progress bar going. Throws
// EInOutError from the content comparison.
std::vector<Pair> findPairs(FileTable& table, const ComparisonMode& mode, Display& display);

} // namespace zembra

#pragma once

#include "display.h"
#include "file_table.h"

#include <vector>

namespace zembra {

// 0: file name only; 1: name and last-write time; 2: name, size and contents.
enum class CheckMode { Name = 0, Date = 1, Strict = 2 };

struct Pair {
    int base;
    int partner;
};

// The pair walk: finds the pairs in a name-ordered table, reports each as a pair line,
// marks both entries Matched and keeps the counter and progress bar going.
// Throws EInOutError from the content comparison.
std::vector<Pair> findPairs(FileTable& table, CheckMode mode, Display& display);

} // namespace zembra

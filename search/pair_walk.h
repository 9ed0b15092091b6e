#pragma once

#include "display.h"
#include "file_table.h"
#include "grouping.h"

#include <vector>

namespace zembra {

// 0: file name only; 1: name and last-write time; 2: name, size and contents; then size and
// contents whatever the names.
enum class CheckMode { Name = 0, Date = 1, Strict = 2, Content = 3 };

// The entries a mode compares: files of one name, or in the content mode files of one size.
const Grouping& groupingFor(CheckMode mode);

// Whether the mode's pairs are files known equal byte for byte.
inline bool comparesContents(CheckMode mode) {
    return mode == CheckMode::Strict || mode == CheckMode::Content;
}

struct Pair {
    int base;
    int partner;
};

// The pair walk: finds the pairs in a table in the mode's order (groupingFor), reports each as a
// pair line, marks both entries Matched and keeps the counter and progress bar going. Throws
// EInOutError from the content comparison.
std::vector<Pair> findPairs(FileTable& table, CheckMode mode, Display& display);

} // namespace zembra

#pragma once

#include "display.h"
#include "file_table.h"

#include <cstddef>
#include <string>
#include <vector>

namespace zembra {

// 0: file name only; 1: name and last-write time; 2: name, size and contents.
enum class CheckMode { Name = 0, Date = 1, Strict = 2 };

struct Pair {
    int base;
    int partner;
};

struct PassSummary {
    std::size_t pairs = 0;
    std::size_t deleted = 0;
};

// The pair walk: finds the pairs in a name-ordered table, reports each as a pair line,
// marks both entries Matched and keeps the counter and progress bar going.
// Throws EInOutError from the content comparison.
std::vector<Pair> findPairs(FileTable& table, CheckMode mode, Display& display);

// The entries the deletion pass may delete, in table order: Matched and DelMark, with the
// last copy of each group of pairs spared.
std::vector<int> planDeletions(const FileTable& table, const std::vector<Pair>& pairs);

// Deletes the planned entries whose files are unchanged since the scan, reporting each
// deletion; a file that cannot be deleted is passed over silently. Returns the count.
std::size_t carryOutDeletions(const FileTable& table, const std::vector<int>& plan,
                              Display& display);

// The whole duplicate pass over an ordered table: pair walk, then deletion.
PassSummary CheckDup(FileTable& table, CheckMode mode, Display& display);

std::string pairLine(const FileTable& table, const FileRec& a, const FileRec& b);
std::string deletionLine(const FileTable& table, const FileRec& r);

} // namespace zembra

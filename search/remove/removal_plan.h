#pragma once

#include "display.h"
#include "file_table.h"
#include "pair_walk.h"
#include "run_options.h"

#include <optional>
#include <vector>

namespace zembra {

// One group of duplicates, the entries that the walk's pairs join, split into the entries
// whose files stay and the entries that go, each in table order. Invariant:
// `kept` is not empty, and none of its entries is a file that an entry of `dropped` is.
struct RemovalGroup {
    std::vector<int> kept;
    std::vector<int> dropped;
};

// The groups that lose a file, in table order.
struct RemovalPlan {
    std::vector<RemovalGroup> groups;

    // Every dropped entry, in table order.
    std::vector<int> dropped() const;
};

// Decides which entries the removal pass removes: Matched and DelMark, except that a group
// whose every file would go keeps the file of its first entry (no entry of that file goes).
// Keeps the display alive through millions of pairs and polls it for a stop (RunStopped).
RemovalPlan planRemovals(const FileTable& table, const std::vector<Pair>& pairs, Display& display);
// The same, for a caller that shows nothing.
RemovalPlan planRemovals(const FileTable& table, const std::vector<Pair>& pairs);
// The plan of a run in `mode`. In the modes that compare contents, the names of one file are
// one file: a group holds every name in its run of each file it holds (names_of_one_file.h),
// and where every file would go, the files that also have a name outside the marked
// directories stay, whatever names they have inside (removing one frees nothing); only when
// there is none, the file of the first entry. So a name of the file kept is never removed
// for another copy's sake. (Where a file wholly outside them stays, a file with names on both
// sides loses its marked names, as before: the marked directories are cleared of copies.) The
// name and date modes plan as above.
RemovalPlan planRemovals(const FileTable& table, const std::vector<Pair>& pairs,
                         const ComparisonMode& mode, Display& display);

// The pairs whose groups the plan of a run in `mode` goes by, where they are more than the
// walk's: in the modes that compare contents, the walk's with the names of one file
// (names_of_one_file.h); nothing where the walk's pairs are all.
std::optional<std::vector<Pair>> withNamesOfOneFile(const FileTable& table,
                                                    const std::vector<Pair>& pairs,
                                                    const ComparisonMode& mode, Display& display);

// Whether the group keeps a file that none of its dropped entries is.
bool keepsAFile(const FileTable& table, const RemovalGroup& group);

} // namespace zembra

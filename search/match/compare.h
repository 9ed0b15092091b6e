#pragma once

#include "comparisons_ahead.h"
#include "content_groups.h"
#include "display.h"
#include "file_table.h"
#include "pair_compare.h"
#include "stop.h"

namespace zembra {

// Compares file contents for the modes that compare them. One instance serves one pass over
// one table. Within each run of the grouping, the entries of one size form a group: a group of two
// is compared block by block as a pair; a larger one is sorted into classes of equal contents once
// (ContentClasses), so every file is read a bounded number of times however large the group. Groups
// are settled ahead of the walk on other threads (ComparisonsAhead). Every "equal" is byte
// equality; an error is raised only when the walk asks about a file that could not be read, as a
// plain pairwise comparison would raise it.
class ContentComparer {
  public:
    ContentComparer(const FileTable& table, const Grouping& grouping, Display& display);
    ~ContentComparer();

    // True when both entries have equal sizes and both files hold the same bytes and end at
    // the same offset. A path that no longer leads to the scanned file, unchanged, equals
    // nothing. Throws EInOutError when a file is gone or cannot be opened, read or closed.
    bool CompareFiles(int a, int b);

    // The next entry after `after` (the base, or a candidate already tried) that
    // CompareFiles(base, ·) may find equal or fail on; -1 when there is none. Every entry it
    // passes over would compare unequal without an error, or is the base's own file.
    int nextCandidate(int base, int after);

  private:
    const FileTable& table_;
    StopPolling display_; // the walk's own reading stops per block
    ContentGroups groups_;
    ComparisonsAhead ahead_;
    PairComparer pairs_;
};

} // namespace zembra

/*
 * Runs the duplicate pass in strict sequence, pair search, removal plan, then removals, with each
 * step working from the previous one's result.
 */
#include "check_dup.h"

#include "stop.h"

namespace zembra {

SearchResult findDuplicates(FileTable& table, CheckMode mode, Display& display) {
    SearchResult found;
    found.pairs = findPairs(table, mode, display);
    // The report of what was found is on record before anything is removed.
    display.commitLines();
    // Placed after the commit, so a stop that throws here keeps the report but plans no removals.
    throwIfStopped(display);
    display.stageBegins(Stage::Plan);
    found.plan = planRemovals(table, found.pairs, mode, display);
    return found;
}

PassSummary CheckDup(FileTable& table, const RunOptions& options, Display& display) {
    const SearchResult found = findDuplicates(table, options.mode, display);
    PassSummary summary;
    // Counts pairs, not files, so it need not equal deleted plus skipped.
    summary.pairs = found.pairs.size();
    const RemovalSummary removals = carryOutRemovals(table, found.plan, options, display);
    summary.deleted = removals.removed;
    summary.skipped = removals.skipped;
    return summary;
}

} // namespace zembra

#include "check_dup.h"

#include "stop.h"

namespace zembra {

PassSummary CheckDup(FileTable& table, const RunOptions& options, Display& display) {
    const std::vector<Pair> pairs = findPairs(table, options.mode, display);
    // The report of what was found is on record before anything is removed.
    display.commitLines();
    throwIfStopped(display);
    RemovalPlan plan = planRemovals(table, pairs, display);
    PassSummary summary;
    summary.pairs = pairs.size();
    if (plan.groups.empty())
        return summary;
    const std::optional<RemovalAction> action = display.reviewPlan(table, plan, options.removal);
    if (!action)
        return summary;
    const RemovalSummary removals =
        carryOutRemovals(table, plan, RunOptions(options.mode, *action, options.dryRun), display);
    summary.deleted = removals.removed;
    summary.skipped = removals.skipped;
    return summary;
}

} // namespace zembra

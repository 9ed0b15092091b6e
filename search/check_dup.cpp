#include "check_dup.h"

#include "stop.h"

namespace zembra {

PassSummary CheckDup(FileTable& table, CheckMode mode, Display& display) {
    const std::vector<Pair> pairs = findPairs(table, mode, display);
    // The report of what was found is on record before anything is deleted.
    display.commitLines();
    throwIfStopped(display);
    const DeletionPlan plan = planDeletions(table, pairs, display);
    PassSummary summary;
    summary.pairs = pairs.size();
    summary.deleted = carryOutDeletions(table, plan, display);
    return summary;
}

} // namespace zembra

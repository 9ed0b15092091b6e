/*
 * Builds a script report in memory from a search result and the ticked plan, recording the planned
 * steps without carrying any of them out.
 */
#include "plan_records.h"

#include "planned_steps.h"

namespace zembra::window {

std::string planRecords(tools::ReportFormat format, const FileTable& table,
                        const SearchResult& found, const RemovalPlan& ticked,
                        std::span<const int> unticked, CheckMode mode, RemovalAction way) {
    std::string bytes;
    // The callback holds a reference to bytes, so bytes is declared first and outlives the report.
    tools::ScriptReport report(
        format, [&bytes](std::string_view record) { bytes += record; },
        RunOptions(mode, way, true));
    NullDisplay quiet;
    report.found(table, {found.pairs, ticked}, quiet, unticked);
    for (const PlannedStep& planned : plannedSteps(table, ticked, way))
        report.removing(table, planned.step);
    report.end(table, tools::ScriptReport::Ending::Completed);
    return bytes;
}

} // namespace zembra::window

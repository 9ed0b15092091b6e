/*
 * Flattens the plan's groups into one list of removals ordered by dropped entry.
 */
#include "planned_steps.h"

#include <algorithm>

namespace zembra {

std::vector<PlannedStep> plannedSteps(const FileTable& table, const RemovalPlan& plan,
                                      RemovalAction way) {
    std::vector<PlannedStep> steps;
    for (std::size_t g = 0; g < plan.groups.size(); ++g) {
        const RemovalGroup& group = plan.groups[g];
        // Passing this also proves group.kept is not empty, which front() below needs.
        if (!keepsAFile(table, group)) // never the last copy
            continue;
        for (int entry : group.dropped)
            steps.push_back({{group.kept.front(), entry, way}, g});
    }
    // Groups dropping {2, 9} and {5} come out as 2, 5, 9.
    std::sort(steps.begin(), steps.end(),
              [](const PlannedStep& a, const PlannedStep& b) { return a.step.drop < b.step.drop; });
    return steps;
}

} // namespace zembra

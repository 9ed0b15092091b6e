#include "deletion.h"

#include "report_lines.h"
#include "scanned_file.h"

#include <algorithm>

namespace zembra {

namespace {

// Whether a file that the group keeps is still there as the scan found it. Without one,
// deleting its copies could leave the contents nowhere.
bool aKeptCopyRemains(const FileTable& table, const DeletionGroup& group) {
    return std::any_of(group.kept.begin(), group.kept.end(),
                       [&](int i) { return stillScanned(table, table[i]); });
}

} // namespace

std::size_t carryOutDeletions(const FileTable& table, const DeletionPlan& plan, Display& display) {
    std::size_t deleted = 0;
    for (const DeletionGroup& group : plan.groups) {
        if (!keepsAFile(table, group))
            continue; // never the last copy, whatever the plan says
        for (int i : group.dropped) {
            if (!aKeptCopyRemains(table, group))
                break;
            const FileRec& r = table[i];
            std::string line = deletionLine(table, r);
            if (!removeScannedFile(table, r))
                continue;
            display.appendLine(line);
            display.commitLines();
            ++deleted;
        }
    }
    return deleted;
}

} // namespace zembra

#pragma once

#include "display.h"
#include "removal_plan.h"
#include "run_options.h"

#include <cstddef>

namespace zembra {

struct RemovalSummary {
    std::size_t removed = 0; // lines of the action written (a dry run: files it would remove)
    std::size_t skipped = 0; // planned removals that did not happen, each told to the display
};

// The removal pass: carries out the plan file by file, in table order, with the run's
// action, one dropped file at a time, while holding the lock that keeps the removals of two
// runs on one machine apart (a dry run changes nothing and takes no lock).
//
// Before each removal a kept file of the group must still be the file the scan found, and
// the dropped file itself too, both unchanged but for the run's own steps (OwnChanges); if no
// kept file is, nothing more of the group goes. A file whose stat proves nothing (changed
// within the clock's grain of the scan) goes only after its bytes, and those of the kept
// copy, compare equal again in strict mode; in the other modes it stays. A name of a file
// that has names outside the scan stays where removing it would free nothing
// (names_seen.h). The file is removed only once its line is on record (removal_steps.h):
// the step is taken and its line written, then, for a batch of deletions or moves to the
// trash at once, the lines are synced to the disk (ReportSink::syncLines), and only then is
// each kept copy checked again as the dropped file is, and the step made final, or taken
// back with a line that says so. A file that stays is told to the display (removalSkipped)
// and gets no line.
// Throws RunStopped between two removals and while waiting for the lock, EInOutError when a
// line cannot be put on record; the file in hand is then put back.
RemovalSummary carryOutRemovals(const FileTable& table, const RemovalPlan& plan,
                                const RunOptions& options, Display& display);

} // namespace zembra

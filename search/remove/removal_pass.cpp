#include "removal_pass.h"

#include "check_modes.h"
#include "io_error.h"
#include "own_changes.h"
#include "pair_compare.h"
#include "planned_steps.h"
#include "removal_lock.h"
#include "removal_steps.h"
#include "removal_ways.h"
#include "report_lines.h"
#include "scanned_file.h"
#include "stop.h"

#include <optional>
#include <vector>

namespace zembra {

namespace {

using Reason = RemovalSkip::Reason;

class RemovalPass {
  public:
    RemovalPass(const FileTable& table, const RunOptions& options, Display& display)
        : table_(table), mode_(options.mode), action_(options.removal), dryRun_(options.dryRun),
          display_(display), bytes_(table) {
        // Made on first need; a dry run only looks where it would be.
        if (removalWay(action_).needsTrash)
            trash_.emplace();
    }

    RemovalSummary run(const RemovalPlan& plan);

  private:
    std::optional<RemovalSkip> removeOne(const RemovalGroup& group, RemovalStep step);
    std::optional<RemovalSkip> carryOut(const RemovalStep& step, HeldFile& victim, HeldFile& kept);
    int holdKeptCopy(const RemovalGroup& group, HeldFile& kept);
    std::optional<RemovalSkip> confirmRacy(int entry, const HeldFile& victim, int keptEntry,
                                           const HeldFile& kept);
    Step takeStep(const RemovalStep& step, HeldFile& victim, HeldFile& kept);
    void putOnRecord(const std::string& line);
    void tell(int entry, const RemovalSkip& why);

    const FileTable& table_;
    CheckMode mode_;
    RemovalAction action_;
    bool dryRun_;
    Display& display_;
    OwnChanges own_;
    PairComparer bytes_;
    std::optional<fs::Trash> trash_;
    RemovalSummary summary_;
};

RemovalSummary RemovalPass::run(const RemovalPlan& plan) {
    if (plan.groups.empty())
        return summary_;
    display_.stageBegins(Stage::Remove);
    std::optional<RemovalLock> lock;
    if (!dryRun_) {
        lock = RemovalLock::take(display_);
        if (!lock->held()) {
            // Unserialised removals could take the last copy with another run's help.
            for (int entry : plan.dropped())
                tell(entry, {Reason::NoLock, lock->error()});
            return summary_;
        }
    }
    std::vector<bool> keptCopyLost(plan.groups.size());
    for (const PlannedStep& planned : plannedSteps(table_, plan, action_)) {
        throwIfStopped(display_);
        const int entry = planned.step.drop;
        // Without a kept copy, its copies could be the last: nothing more of the group goes.
        const auto why = keptCopyLost[planned.group]
                             ? RemovalSkip{Reason::NoKeptCopy}
                             : removeOne(plan.groups[planned.group], planned.step);
        if (!why) {
            ++summary_.removed;
            continue;
        }
        tell(entry, *why);
        if (why->reason == Reason::NoKeptCopy)
            keptCopyLost[planned.group] = true;
    }
    return summary_;
}

// The checks, then the step carried out, or in a dry run said: the same step either way.
std::optional<RemovalSkip> RemovalPass::removeOne(const RemovalGroup& group, RemovalStep step) {
    HeldFile kept;
    step.keep = holdKeptCopy(group, kept);
    if (step.keep < 0)
        return RemovalSkip{Reason::NoKeptCopy};
    HeldFile victim = holdScannedFile(table_, table_[step.drop], own_);
    if (!victim)
        return victim.why;
    if (auto why = confirmRacy(step.drop, victim, step.keep, kept))
        return why;
    if (dryRun_) {
        if (const auto askFirst = removalWay(step.way).askFirst) {
            const std::string path = table_.FullPath(table_[step.drop]);
            StepFiles files{victim, kept, path, own_, trash_ ? &*trash_ : nullptr};
            if (auto why = askFirst(files))
                return why;
        }
        display_.removing(table_, step);
        putOnRecord(plannedStepLine(table_, step));
        return std::nullopt;
    }
    return carryOut(step, victim, kept);
}

// The step taken, its line put on record, then the step made final; a step taken back after
// its line is on record gets a line that says where the file is now.
std::optional<RemovalSkip> RemovalPass::carryOut(const RemovalStep& step, HeldFile& victim,
                                                 HeldFile& kept) {
    Step taken = takeStep(step, victim, kept);
    if (!taken.pending)
        return taken.why;
    try {
        display_.removing(table_, step);
        putOnRecord(stepLine(table_, step));
    } catch (...) {
        const PutBack back = taken.pending->undo();
        if (!back.home())
            tell(step.drop, {Reason::NotOnRecord, back.error, back.stayedAt});
        throw;
    }
    std::optional<RemovalSkip> why = taken.pending->finish();
    if (!why) {
        display_.removed(table_, step);
        return why;
    }
    try {
        putOnRecord(putBackLine(table_, table_[step.drop], why->stayedAt));
    } catch (...) {
        tell(step.drop, *why);
        throw;
    }
    return why;
}

// The first file the group keeps that is still there as scanned; its entry, or -1.
int RemovalPass::holdKeptCopy(const RemovalGroup& group, HeldFile& kept) {
    for (int k : group.kept) {
        kept = holdScannedFile(table_, table_[k], own_);
        if (kept)
            return k;
    }
    return -1;
}

// Where a stat proves nothing, the modes that compare contents compare the bytes again,
// through the descriptors of the files as they are now; the others have no bytes to go by, so a
// dropped file that may have changed unseen stays. (A kept copy's contents are no criterion
// there: it need only still be there.)
std::optional<RemovalSkip> RemovalPass::confirmRacy(int entry, const HeldFile& victim,
                                                    int keptEntry, const HeldFile& kept) {
    const bool racyKept = table_[keptEntry].racy;
    if (!table_[entry].racy && !racyKept)
        return std::nullopt;
    if (!comparesContents(mode_))
        return racyKept && !table_[entry].racy ? std::nullopt
                                               : std::optional(RemovalSkip{Reason::Unproven});
    fs::UniqueFd a = openHeldForReading(victim);
    if (!a)
        return skipForError(errno);
    fs::UniqueFd b = openHeldForReading(kept);
    if (!b)
        return skipForError(errno);
    try {
        if (!bytes_.equalOpen(entry, a.get(), keptEntry, b.get(),
                              static_cast<std::uint64_t>(table_[entry].Size()), &display_))
            return RemovalSkip{Reason::Changed};
    } catch (const EInOutError& e) {
        return RemovalSkip{Reason::Failed, e.code()};
    }
    return std::nullopt;
}

Step RemovalPass::takeStep(const RemovalStep& step, HeldFile& victim, HeldFile& kept) {
    const std::string path = table_.FullPath(table_[step.drop]);
    StepFiles files{victim, kept, path, own_, trash_ ? &*trash_ : nullptr};
    return removalWay(step.way).take(files);
}

void RemovalPass::putOnRecord(const std::string& line) {
    display_.appendLine(line);
    display_.commitLines();
}

void RemovalPass::tell(int entry, const RemovalSkip& why) {
    ++summary_.skipped;
    display_.removalSkipped(table_, entry, why);
}

} // namespace

RemovalSummary carryOutRemovals(const FileTable& table, const RemovalPlan& plan,
                                const RunOptions& options, Display& display) {
    return RemovalPass(table, options, display).run(plan);
}

} // namespace zembra

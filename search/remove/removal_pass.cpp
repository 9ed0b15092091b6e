#include "removal_pass.h"

#include "io_error.h"
#include "own_changes.h"
#include "pair_compare.h"
#include "removal_lock.h"
#include "removal_steps.h"
#include "report_lines.h"
#include "scanned_file.h"
#include "stop.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace zembra {

namespace {

using Reason = RemovalSkip::Reason;

class RemovalPass {
  public:
    RemovalPass(const FileTable& table, const RunOptions& options, Display& display)
        : table_(table), mode_(options.mode), action_(options.removal), display_(display),
          bytes_(table) {
        if (action_ == RemovalAction::Trash)
            trash_.emplace();
    }

    RemovalSummary run(const RemovalPlan& plan);

  private:
    std::optional<RemovalSkip> removeOne(const RemovalGroup& group, int entry);
    int holdKeptCopy(const RemovalGroup& group, HeldFile& kept);
    std::optional<RemovalSkip> confirmRacy(int entry, const HeldFile& victim, int keptEntry,
                                           const HeldFile& kept);
    Step takeStep(int entry, HeldFile& victim, HeldFile& kept);
    void putOnRecord(const std::string& line);
    void tell(int entry, const RemovalSkip& why);

    const FileTable& table_;
    CheckMode mode_;
    RemovalAction action_;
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
    if (action_ != RemovalAction::DryRun) {
        lock = RemovalLock::take(display_);
        if (!lock->held()) {
            // Unserialised removals could take the last copy with another run's help.
            for (int entry : plan.dropped())
                tell(entry, {Reason::NoLock, lock->error()});
            return summary_;
        }
    }
    // Groups may interleave in the table (x, y, y, x of two contents): the files go in table
    // order all the same, as the report has always listed them.
    std::vector<std::pair<int, std::size_t>> inOrder; // entry, group
    for (std::size_t g = 0; g < plan.groups.size(); ++g) {
        if (!keepsAFile(table_, plan.groups[g])) // never the last copy, whatever the plan says
            continue;
        for (int entry : plan.groups[g].dropped)
            inOrder.emplace_back(entry, g);
    }
    std::sort(inOrder.begin(), inOrder.end());
    std::vector<bool> keptCopyLost(plan.groups.size());
    for (const auto& [entry, g] : inOrder) {
        throwIfStopped(display_);
        // Without a kept copy, its copies could be the last: nothing more of the group goes.
        const auto why =
            keptCopyLost[g] ? RemovalSkip{Reason::NoKeptCopy} : removeOne(plan.groups[g], entry);
        if (!why) {
            ++summary_.removed;
            continue;
        }
        tell(entry, *why);
        if (why->reason == Reason::NoKeptCopy)
            keptCopyLost[g] = true;
    }
    return summary_;
}

std::optional<RemovalSkip> RemovalPass::removeOne(const RemovalGroup& group, int entry) {
    HeldFile kept;
    const int keptEntry = holdKeptCopy(group, kept);
    if (keptEntry < 0)
        return RemovalSkip{Reason::NoKeptCopy};
    HeldFile victim = holdScannedFile(table_, table_[entry], own_);
    if (!victim)
        return victim.why;
    if (auto why = confirmRacy(entry, victim, keptEntry, kept))
        return why;
    Step step = takeStep(entry, victim, kept);
    if (!step.pending)
        return step.why;
    try {
        putOnRecord(removalLine(action_, table_, table_[entry], table_[keptEntry]));
    } catch (...) {
        step.pending->undo();
        throw;
    }
    auto why = step.pending->finish();
    if (!why)
        display_.removed(table_, {keptEntry, entry, action_});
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
                              static_cast<std::uint64_t>(table_[entry].Size), &display_))
            return RemovalSkip{Reason::Changed};
    } catch (const EInOutError& e) {
        return RemovalSkip{Reason::Failed, e.code()};
    }
    return std::nullopt;
}

Step RemovalPass::takeStep(int entry, HeldFile& victim, HeldFile& kept) {
    switch (action_) {
    case RemovalAction::Delete:
        return moveAside(victim, own_);
    case RemovalAction::Trash:
        return moveToTrash(victim, *trash_, table_.FullPath(table_[entry]), own_);
    case RemovalAction::HardLink:
        return swapInLink(victim, kept, own_);
    case RemovalAction::ShareExtents:
        return shareExtents(victim, kept, own_);
    case RemovalAction::DryRun:
        break;
    }
    return nothingToUndo(victim, own_);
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

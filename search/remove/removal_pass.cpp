#include "removal_pass.h"

#include "check_modes.h"
#include "io_error.h"
#include "names_seen.h"
#include "own_changes.h"
#include "pair_compare.h"
#include "planned_steps.h"
#include "removal_lock.h"
#include "removal_steps.h"
#include "removal_ways.h"
#include "report_lines.h"
#include "scanned_file.h"
#include "stop.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace zembra {

namespace {

using Reason = RemovalSkip::Reason;

// How many removals at most wait for one sync of their lines (group commit), each holding
// its two files open; fewer where the limit of open files is low.
constexpr std::size_t kMostInBatch = 128;
constexpr std::size_t kFilesPerRemoval = 6;
constexpr std::size_t kFilesSpared = 256;

std::size_t batchLimit() {
    const std::size_t files = fs::openFileLimit().value_or(0);
    if (files <= kFilesSpared)
        return 1;
    return std::clamp<std::size_t>((files - kFilesSpared) / kFilesPerRemoval, 1, kMostInBatch);
}

// Deletions and moves to the trash leave the kept copy as it is, so several can wait for one
// sync; a link or shared extents change the kept copy's own times, which the next step of its
// group must see first.
bool batches(RemovalAction way) {
    return way == RemovalAction::Delete || way == RemovalAction::Trash;
}

// A removal taken, its line written, waiting for the sync of its line to be made final.
struct InHand {
    RemovalStep step;
    std::size_t group;
    HeldFile victim, kept;
    // Where a stat proves nothing and the mode compares contents: both files opened for
    // reading when their bytes were compared, to compare them again once the line is on record.
    fs::UniqueFd victimBytes, keptBytes;
    std::unique_ptr<PendingRemoval> pending;
};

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
    void carryOutSteps(const RemovalPlan& plan, std::span<const PlannedStep> steps);
    std::optional<RemovalSkip> removeOne(const RemovalGroup& group, std::size_t g,
                                         RemovalStep step);
    std::optional<RemovalSkip> carryOut(std::unique_ptr<InHand> inHand);
    bool joinsBatch(const RemovalGroup& group, const RemovalStep& step) const;
    std::size_t prepareTrashInfo(std::span<const PlannedStep> next);
    void settle();
    void finishBatch();
    void makeFinal(InHand& h);
    void putBackAll();
    std::optional<RemovalSkip> keptCopyChanged(const InHand& h);
    int holdKeptCopy(const RemovalGroup& group, HeldFile& kept);
    std::optional<RemovalSkip> confirmRacy(int entry, const HeldFile& victim, int keptEntry,
                                           const HeldFile& kept, InHand& bytes);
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
    std::vector<std::unique_ptr<InHand>> batch_;
    std::size_t batchLimit_ = batchLimit();
    std::vector<bool> keptCopyLost_;
    NamesSeen namesSeen_;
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
    keptCopyLost_.assign(plan.groups.size(), false);
    namesSeen_ = NamesSeen(table_, plan);
    const std::vector<PlannedStep> steps = plannedSteps(table_, plan, action_);
    try {
        carryOutSteps(plan, steps);
    } catch (...) {
        // Whatever ends the pass, no removal stays in hand: each one whose line was written
        // whole is made final once the line is on the disk, else it is taken back.
        try {
            settle();
        } catch (...) {
            // told, each removal taken back or made final
        }
        throw;
    }
    settle();
    if (trash_)
        trash_->discardPrepared();
    return summary_;
}

// Each step in turn, the removals gathered in batches that settle together.
void RemovalPass::carryOutSteps(const RemovalPlan& plan, std::span<const PlannedStep> steps) {
    std::size_t preparedUntil = 0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const PlannedStep& planned = steps[i];
        // Nothing stays in hand while a question of the front end's holds the run, nor once
        // the run is to stop.
        if (display_.wouldWait() || display_.stopRequested())
            settle();
        throwIfStopped(display_);
        const int entry = planned.step.drop;
        if (!joinsBatch(plan.groups[planned.group], planned.step))
            settle();
        if (i == preparedUntil)
            preparedUntil = i + prepareTrashInfo(std::span(steps).subspan(i));
        // Without a kept copy, its copies could be the last: nothing more of the group goes.
        const auto why = keptCopyLost_[planned.group]
                             ? RemovalSkip{Reason::NoKeptCopy}
                             : removeOne(plan.groups[planned.group], planned.group, planned.step);
        if (!why) {
            if (dryRun_)
                ++summary_.removed;
            if (batch_.size() >= batchLimit_ || !batches(planned.step.way))
                settle();
            continue;
        }
        tell(entry, *why);
        if (why->reason == Reason::NoKeptCopy)
            keptCopyLost_[planned.group] = true;
    }
}

// The checks, then the step carried out, or in a dry run said: the same step either way.
std::optional<RemovalSkip> RemovalPass::removeOne(const RemovalGroup& group, std::size_t g,
                                                  RemovalStep step) {
    auto inHand = std::make_unique<InHand>();
    HeldFile& kept = inHand->kept;
    step.keep = holdKeptCopy(group, kept);
    if (step.keep < 0)
        return RemovalSkip{Reason::NoKeptCopy};
    HeldFile& victim = inHand->victim;
    victim = holdScannedFile(table_, table_[step.drop], own_);
    if (!victim)
        return victim.why;
    if (namesSeen_.namesOutsideTheScan(table_, step, victim))
        return RemovalSkip{Reason::OutsideNames};
    if (auto why = confirmRacy(step.drop, victim, step.keep, kept, *inHand))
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
    inHand->step = step;
    inHand->group = g;
    return carryOut(std::move(inHand));
}

// The step taken and its line written; it waits in the batch for the sync of its line.
std::optional<RemovalSkip> RemovalPass::carryOut(std::unique_ptr<InHand> inHand) {
    const RemovalStep& step = inHand->step;
    Step taken = takeStep(step, inHand->victim, inHand->kept);
    if (!taken.pending)
        return taken.why;
    try {
        display_.removing(table_, step);
        putOnRecord(stepLine(table_, step));
    } catch (...) {
        const PutBack back = taken.pending->undo();
        if (!back.home())
            tell(step.drop, {Reason::NotOnRecord, back.error, back.stayedAt});
        // The lines before it were written whole: those removals are made final if their
        // lines reach the disk, else taken back.
        try {
            settle();
        } catch (...) {
            // told, each removal taken back or made final
        }
        throw;
    }
    inHand->pending = std::move(taken.pending);
    batch_.push_back(std::move(inHand));
    return std::nullopt;
}

// No file waits in a batch twice, as two dropped names or as a dropped name and a kept copy:
// making the first removal final changes the file's times, which the other step would take
// for another program's change.
bool RemovalPass::joinsBatch(const RemovalGroup& group, const RemovalStep& step) const {
    const FileIdentity& drop = table_[step.drop].id;
    return std::none_of(batch_.begin(), batch_.end(), [&](const auto& h) {
        const FileIdentity& dropped = table_[h->step.drop].id;
        return dropped.sameFile(drop) || table_[h->step.keep].id.sameFile(drop) ||
               std::any_of(group.kept.begin(), group.kept.end(),
                           [&](int k) { return table_[k].id.sameFile(dropped); });
    });
}

// The .trashinfo of the files the next steps move to the trash, made ahead and put on the
// disk with one sync of their directory rather than one a file; those of files that stayed
// go when the next are made, or at the end. How many steps it looked at.
std::size_t RemovalPass::prepareTrashInfo(std::span<const PlannedStep> next) {
    const std::size_t count = std::min(next.size(), batchLimit_);
    if (!trash_ || dryRun_ || action_ != RemovalAction::Trash)
        return count;
    trash_->discardPrepared();
    for (const PlannedStep& planned : next.first(count)) {
        if (keptCopyLost_[planned.group])
            continue;
        const FileRec& r = table_[planned.step.drop];
        try {
            const fs::UniqueFd dir = openScannedDir(table_.dirs, r.dir);
            if (dir)
                trash_->prepare(dir.get(), std::string(table_.name(r)).c_str(), table_.FullPath(r));
        } catch (const EInOutError&) {
            // the step itself meets the same and says so
        }
    }
    trash_->syncPrepared();
    return count;
}

// One sync for the lines of the batch, then each removal made final.
void RemovalPass::settle() {
    if (batch_.empty())
        return;
    try {
        // The moves into the trash on the disk first, then the lines that record them.
        if (trash_ && !trash_->syncMoves())
            throw EInOutError(errno);
        display_.syncLines();
    } catch (...) {
        putBackAll();
        throw;
    }
    finishBatch();
}

// Every removal of the batch made final, its line being on the disk, even when a correcting
// line for one of them cannot be written (the first such failure is thrown afterwards).
void RemovalPass::finishBatch() {
    std::exception_ptr failure;
    for (auto& h : std::exchange(batch_, {})) {
        try {
            makeFinal(*h);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

// Lines not on the disk: every removal of the batch taken back.
// Every one is taken back before any is told, so that a failure to tell (the report that
// failed already) leaves none under its temporary name.
void RemovalPass::putBackAll() {
    std::vector<std::pair<int, PutBack>> taken;
    taken.reserve(batch_.size());
    for (auto& h : std::exchange(batch_, {}))
        taken.emplace_back(h->step.drop, h->pending->undo());
    for (const auto& [entry, back] : taken) {
        try {
            tell(entry, {Reason::NotOnRecord, back.error, back.stayedAt});
        } catch (...) {
            // the failure that led here is thrown by the caller
        }
    }
}

// The kept copy checked last, as the dropped file is, then the step made final; a step taken
// back after its line is on record gets a line that says where the file is now.
void RemovalPass::makeFinal(InHand& h) {
    const RemovalStep& step = h.step;
    std::optional<RemovalSkip> why = keptCopyChanged(h);
    if (why) {
        why->stayedAt = h.pending->undo().stayedAt;
        keptCopyLost_[h.group] = true;
    } else {
        why = h.pending->finish();
    }
    if (!why) {
        ++summary_.removed;
        display_.removed(table_, step);
        return;
    }
    tell(step.drop, *why);
    putOnRecord(putBackLine(table_, table_[step.drop], why->stayedAt));
}

// Whether the kept copy changed while the line was written (which may take long behind a full
// pipe or a pager): its name must still lead to the file held, as the run's own steps left
// it, and where a stat proves nothing the bytes must still be the dropped file's.
std::optional<RemovalSkip> RemovalPass::keptCopyChanged(const InHand& h) {
    // Shared extents leave every path its own bytes: nothing to take back.
    if (h.step.way == RemovalAction::ShareExtents)
        return std::nullopt;
    const HeldFile& kept = h.kept;
    const auto now = fs::identityOfOpen(kept.file.get());
    if (!now || *now != kept.now || !fs::entryIs(kept.dir.get(), kept.name.c_str(), kept.now))
        return RemovalSkip{Reason::NoKeptCopy};
    if (!table_[h.step.keep].racy || !h.keptBytes)
        return std::nullopt;
    try {
        if (bytes_.equalOpen(h.step.drop, h.victimBytes.get(), h.step.keep, h.keptBytes.get(),
                             static_cast<std::uint64_t>(table_[h.step.drop].Size()), &display_))
            return std::nullopt;
    } catch (const EInOutError&) {
        // unreadable now: not proven the same
    }
    return RemovalSkip{Reason::NoKeptCopy};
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
                                                    int keptEntry, const HeldFile& kept,
                                                    InHand& bytes) {
    const bool racyKept = table_[keptEntry].racy;
    if (!table_[entry].racy && !racyKept)
        return std::nullopt;
    if (!comparesContents(mode_))
        return racyKept && !table_[entry].racy ? std::nullopt
                                               : std::optional(RemovalSkip{Reason::Unproven});
    bytes.victimBytes = openHeldForReading(victim);
    if (!bytes.victimBytes)
        return skipForError(errno);
    bytes.keptBytes = openHeldForReading(kept);
    if (!bytes.keptBytes)
        return skipForError(errno);
    try {
        if (!bytes_.equalOpen(entry, bytes.victimBytes.get(), keptEntry, bytes.keptBytes.get(),
                              static_cast<std::uint64_t>(table_[entry].Size()), &display_))
            return RemovalSkip{Reason::Changed};
    } catch (const EInOutError& e) {
        return RemovalSkip{Reason::Failed, e.code()};
    }
    return std::nullopt;
}

Step RemovalPass::takeStep(const RemovalStep& step, HeldFile& victim, HeldFile& kept) {
    const std::string path = table_.FullPath(table_[step.drop]);
    StepFiles files{
        victim, kept, path, own_, trash_ ? &*trash_ : nullptr, static_cast<int>(batch_.size())};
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

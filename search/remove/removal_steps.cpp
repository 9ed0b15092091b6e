#include "removal_steps.h"

#include "fs_checks.h"
#include "link_grants.h"
#include "link_replace.h"
#include "path_text.h"
#include "shared_extents.h"
#include "temporary_name.h"

#include <algorithm>
#include <cerrno>

namespace zembra {

namespace {

// Temporary names are tried in turn until one is free; a name is free again as soon as the
// step that took it is final.
constexpr int kTemporaryNames = 64;

RemovalSkip skipFor(const fs::Outcome& o) {
    using S = fs::Outcome::Status;
    switch (o.status) {
    case S::Done:
    case S::Changed:
        break;
    case S::Vanished:
        return {RemovalSkip::Reason::Vanished};
    case S::NoTrash:
        return {RemovalSkip::Reason::NoTrash};
    case S::Unsupported:
        return {RemovalSkip::Reason::Failed, EOPNOTSUPP};
    case S::Failed:
        return skipForError(o.error);
    }
    return {RemovalSkip::Reason::Changed};
}

// The path of `name` in the directory of the file at `path`.
std::string besideIt(std::string_view path, std::string_view name) {
    return childPath(path.substr(0, std::max<std::size_t>(path.rfind('/'), 1)), name);
}

// `why` a step was taken back, with where the file stayed if the way back failed.
RemovalSkip takenBack(RemovalSkip why, const PutBack& back) {
    why.stayedAt = back.stayedAt;
    return why;
}

// Whether the held file is exactly as the run's last step left it: nobody else changed it.
bool asLeft(const HeldFile& f) {
    const auto now = fs::identityOfOpen(f.file.get());
    return now && *now == f.now;
}

class NothingToUndo : public PendingRemoval {
  public:
    using PendingRemoval::PendingRemoval;
    std::optional<RemovalSkip> finish() override { return std::nullopt; }
    PutBack undo() override { return {}; }
};

// The victim under a temporary name in its directory.
class MovedAside : public PendingRemoval {
  public:
    MovedAside(HeldFile& victim, OwnChanges& own, std::string aside, std::string asidePath)
        : PendingRemoval(victim, own), aside_(std::move(aside)), asidePath_(std::move(asidePath)) {}

    std::optional<RemovalSkip> finish() override {
        if (!asLeft(victim_)) {
            // A change that is not ours is not to be vouched for at its other names either.
            vouch_ = false;
            return takenBack({RemovalSkip::Reason::Changed}, undo());
        }
        if (fs::unlinkEntry(victim_.dir.get(), aside_.c_str())) {
            noteOwnChange(victim_, own_);
            return std::nullopt;
        }
        const int code = errno;
        return takenBack(skipForError(code), undo());
    }

    PutBack undo() override {
        // Left under its temporary name, not lost, if its own name was taken meanwhile.
        if (!fs::renameNoReplace(victim_.dir.get(), aside_.c_str(), victim_.name.c_str()))
            return {asidePath_, errno};
        if (vouch_)
            noteOwnChange(victim_, own_);
        return {};
    }

    // Whether the name moved aside was the held file, unchanged: another file may have
    // taken the name between the check and the move. Only then is the move our own change.
    bool movedTheVictim() {
        struct stat moved, held;
        vouch_ = fs::statEntry(victim_.dir.get(), aside_.c_str(), moved) &&
                 fs::statOpenFile(victim_.file.get(), held) && moved.st_dev == held.st_dev &&
                 moved.st_ino == held.st_ino && fs::sameContents(held, victim_.now);
        if (vouch_) {
            const FileIdentity now = fs::identityOf(held);
            own_.record(victim_.now, now);
            victim_.now = now;
        }
        return vouch_;
    }

  private:
    std::string aside_;
    std::string asidePath_;
    bool vouch_ = false; // whether the victim's changes since the move are the run's own
};

// A link to the kept file in the victim's name, the victim under a temporary name.
class LinkedInPlace : public PendingRemoval {
  public:
    LinkedInPlace(HeldFile& victim, std::string_view path, HeldFile& kept, OwnChanges& own,
                  fs::LinkSwap swap)
        : PendingRemoval(victim, own), path_(path), kept_(kept), swap_(std::move(swap)) {
        noteOwnChange(victim_, own_); // the kept file's change is noted where the link is made
    }

    std::optional<RemovalSkip> finish() override {
        const bool victimOurs = asLeft(victim_), keptOurs = asLeft(kept_);
        if (!victimOurs || !keptOurs)
            return takenBack({RemovalSkip::Reason::Changed}, swapBack(victimOurs, keptOurs));
        const fs::Outcome o = swap_.commit();
        if (!o.done()) // not let go: it gets its name back
            return takenBack(skipFor(o), swapBack(true, true));
        noteOwnChange(victim_, own_);
        return std::nullopt;
    }

    PutBack undo() override { return swapBack(true, true); }

  private:
    // Only the changes of files that nobody else changed are the run's own.
    PutBack swapBack(bool victimOurs, bool keptOurs) {
        const fs::Outcome o = swap_.undo();
        if (victimOurs)
            noteOwnChange(victim_, own_);
        if (keptOurs)
            noteOwnChange(kept_, own_);
        if (o.done())
            return {};
        return {besideIt(path_, swap_.temporaryName()), o.error};
    }

    std::string path_;
    HeldFile& kept_;
    fs::LinkSwap swap_;
};

// The victim in the trash.
class Trashed : public PendingRemoval {
  public:
    Trashed(HeldFile& victim, OwnChanges& own, fs::TrashedFile trashed)
        : PendingRemoval(victim, own), trashed_(std::move(trashed)) {
        noteOwnChange(victim_, own_);
    }

    // Whatever happened to it meanwhile, it is in the trash, where a file manager finds it.
    std::optional<RemovalSkip> finish() override { return std::nullopt; }

    PutBack undo() override {
        // Back it goes even if another program wrote it meanwhile: it is the file moved.
        if (const auto now = fs::identityOfOpen(victim_.file.get()))
            trashed_.id = *now;
        const fs::Outcome o =
            fs::restoreFromTrash(trashed_, victim_.dir.get(), victim_.name.c_str());
        noteOwnChange(victim_, own_);
        if (o.done())
            return {};
        return {fs::pathInTrash(trashed_), o.error};
    }

  private:
    fs::TrashedFile trashed_;
};

} // namespace

void noteOwnChange(HeldFile& f, OwnChanges& own) {
    if (const auto now = fs::identityOfOpen(f.file.get())) {
        own.record(f.now, *now);
        f.now = *now;
    }
}

RemovalSkip skipForError(int code) {
    if (code == ENOENT)
        return {RemovalSkip::Reason::Vanished};
    if (code == ELOOP) // the name now leads to a link, or to another file
        return {RemovalSkip::Reason::Changed};
    return {RemovalSkip::Reason::Failed, code};
}

Step nothingToUndo(HeldFile& victim, OwnChanges& own) {
    return {std::make_unique<NothingToUndo>(victim, own)};
}

Step moveAside(HeldFile& victim, std::string_view path, OwnChanges& own, int firstName) {
    const int dir = victim.dir.get();
    const char* name = victim.name.c_str();
    for (int n = firstName; n < firstName + kTemporaryNames; ++n) {
        std::string aside = fs::temporaryName(n);
        if (!fs::renameNoReplace(dir, name, aside.c_str())) {
            if (errno == EEXIST)
                continue;
            return {nullptr, skipForError(errno)};
        }
        std::string asidePath = besideIt(path, aside);
        auto pending =
            std::make_unique<MovedAside>(victim, own, std::move(aside), std::move(asidePath));
        if (!pending->movedTheVictim()) {
            // What was moved is not ours to remove: back it goes, or, where its name was
            // taken meanwhile, the user is told where it stays.
            return {nullptr, takenBack({RemovalSkip::Reason::Changed}, pending->undo())};
        }
        return {std::move(pending)};
    }
    return {nullptr, skipForError(EEXIST)};
}

Step swapInLink(HeldFile& victim, std::string_view path, HeldFile& kept, OwnChanges& own) {
    if (auto why = linkWouldChangeGrants(victim, kept))
        return {nullptr, *why};
    fs::LinkSwap swap;
    const fs::Outcome o = fs::swapInLink({kept.dir.get(), kept.name.c_str(), kept.now},
                                         {victim.dir.get(), victim.name.c_str(), victim.now}, swap);
    // A link made and taken back again moved the kept file's change time all the same.
    noteOwnChange(kept, own);
    if (!o.done())
        return {nullptr, skipFor(o)};
    auto linked = std::make_unique<LinkedInPlace>(victim, path, kept, own, std::move(swap));
    // Asked again with the link in place: a change of either file's grants before it would
    // pass unseen, while one after it moves a change time that finish() checks.
    if (auto why = linkWouldChangeGrants(victim, kept))
        return {nullptr, takenBack(*why, linked->undo())};
    return {std::move(linked)};
}

Step moveToTrash(HeldFile& victim, fs::Trash& trash, std::string_view originalPath,
                 OwnChanges& own) {
    fs::TrashResult r =
        trash.moveToTrash(victim.dir.get(), victim.name.c_str(), victim.now, originalPath);
    if (!r.outcome.done())
        return {nullptr, skipFor(r.outcome)};
    return {std::make_unique<Trashed>(victim, own, std::move(r.trashed))};
}

Step shareExtents(HeldFile& victim, HeldFile& kept, OwnChanges& own) {
    fs::UniqueFd from = openHeldForReading(kept);
    if (!from)
        return {nullptr, skipForError(errno)};
    fs::UniqueFd into = openHeldForReading(victim);
    if (!into)
        return {nullptr, skipForError(errno)};
    const fs::SharedExtents s = fs::shareExtents(from.get(), kept.now, into.get(), victim.now);
    noteOwnChange(victim, own);
    if (!s.outcome.done())
        return {nullptr, skipFor(s.outcome)};
    return nothingToUndo(victim, own);
}

} // namespace zembra

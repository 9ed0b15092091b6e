#include "removal_steps.h"

#include <cerrno>
#include <unistd.h>

namespace zembra {

namespace {

// Temporary names are tried in turn until one is free; a name is free again as soon as the
// step that took it is final.
constexpr int kTemporaryNames = 64;

// Gives `take` free temporary names until it succeeds or fails for another reason than
// EEXIST; `name` is the last one given.
template <typename Take> bool withTemporaryName(std::string& name, Take take) {
    for (int n = 0; n < kTemporaryNames; ++n) {
        name = ".zembra-" + std::to_string(::getpid()) + "-" + std::to_string(n);
        if (take(name.c_str()))
            return true;
        if (errno != EEXIST)
            return false;
    }
    errno = EEXIST;
    return false;
}

// Whether the held file still holds what the checks accepted, but for its change time.
bool unchangedButForItsTime(const HeldFile& f) {
    const auto now = fs::identityOfOpen(f.file.get());
    return now && now->sameFile(f.now) && now->size == f.now.size && now->mtimeNs == f.now.mtimeNs;
}

// Whether the held file is exactly as the run's last step left it: nobody else changed it
// meanwhile (while its line was being written, which may take long behind a full pipe).
bool asLeft(const HeldFile& f) {
    const auto now = fs::identityOfOpen(f.file.get());
    return now && *now == f.now;
}

class NothingToUndo : public PendingRemoval {
  public:
    using PendingRemoval::PendingRemoval;
    std::optional<RemovalSkip> finish() override { return std::nullopt; }
    void undo() override {}
};

// The victim under a temporary name in its directory.
class MovedAside : public PendingRemoval {
  public:
    MovedAside(HeldFile& victim, OwnChanges& own, std::string aside)
        : PendingRemoval(victim, own), aside_(std::move(aside)) {}

    std::optional<RemovalSkip> finish() override {
        if (!unchangedSinceTheStep()) {
            // Its new contents may exist nowhere else; and a change that is not ours is not
            // to be vouched for at its other names.
            distrustChanged();
            undo();
            return RemovalSkip{RemovalSkip::Reason::Changed};
        }
        if (fs::unlinkEntry(victim_.dir.get(), aside_.c_str())) {
            noteOwnChange(victim_, own_);
            return std::nullopt;
        }
        const int code = errno;
        undo();
        return skipForError(code);
    }

    void undo() override {
        // Left under its temporary name, not lost, if its own name was taken meanwhile.
        fs::renameNoReplace(victim_.dir.get(), aside_.c_str(), victim_.name.c_str());
        if (vouch_)
            noteOwnChange(victim_, own_);
    }

    // Whether the name moved aside was the held file, unchanged: another file may have
    // taken the name between the check and the move. Only then is the move our own change.
    bool movedTheVictim() {
        vouch_ = fs::entryIsOpenFile(victim_.dir.get(), aside_.c_str(), victim_.file.get()) &&
                 unchangedButForItsTime(victim_);
        if (vouch_)
            noteOwnChange(victim_, own_);
        return vouch_;
    }

  protected:
    virtual bool unchangedSinceTheStep() const { return asLeft(victim_); }
    virtual void distrustChanged() { vouch_ = false; }

    std::string aside_;
    bool vouch_ = false; // whether the files' changes since the step are the run's own
};

// The victim under a temporary name, a link to the kept copy under its name.
class SwappedForLink : public MovedAside {
  public:
    SwappedForLink(HeldFile& victim, HeldFile& kept, OwnChanges& own, std::string aside)
        : MovedAside(victim, own, std::move(aside)), kept_(kept) {}

    void undo() override {
        const int dir = victim_.dir.get();
        if (fs::exchangeEntries(dir, aside_.c_str(), victim_.name.c_str())) {
            if (fs::entryIsOpenFile(dir, aside_.c_str(), kept_.file.get()))
                fs::unlinkEntry(dir, aside_.c_str());
        } else if (fs::entryIsOpenFile(dir, victim_.name.c_str(), kept_.file.get()) &&
                   fs::unlinkEntry(dir, victim_.name.c_str())) {
            fs::renameNoReplace(dir, aside_.c_str(), victim_.name.c_str());
        }
        if (vouch_)
            noteOwnChange(victim_, own_);
        if (vouchKept_)
            noteOwnChange(kept_, own_);
    }

  private:
    bool unchangedSinceTheStep() const override { return asLeft(victim_) && asLeft(kept_); }
    void distrustChanged() override {
        vouch_ = asLeft(victim_);
        vouchKept_ = asLeft(kept_);
    }

    HeldFile& kept_;
    bool vouchKept_ = true; // its link was made and noted before this step began
};

// Puts the link `temp` in place of the victim's name, at once where the file system can swap
// two names, else by moving the victim aside first. `aside` then names the victim.
bool putLinkInPlace(HeldFile& victim, const std::string& temp, std::string& aside) {
    const int dir = victim.dir.get();
    const char* name = victim.name.c_str();
    if (fs::exchangeEntries(dir, temp.c_str(), name)) {
        aside = temp;
        return true;
    }
    if (errno != EINVAL)
        return false;
    if (!withTemporaryName(aside, [&](const char* n) { return fs::renameNoReplace(dir, name, n); }))
        return false;
    if (fs::renameNoReplace(dir, temp.c_str(), name))
        return true;
    const int code = errno;
    fs::renameNoReplace(dir, aside.c_str(), name);
    errno = code;
    return false;
}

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
    return {RemovalSkip::Reason::Failed, code};
}

Step nothingToUndo(HeldFile& victim, OwnChanges& own) {
    return {std::make_unique<NothingToUndo>(victim, own)};
}

Step moveAside(HeldFile& victim, OwnChanges& own) {
    const int dir = victim.dir.get();
    const char* name = victim.name.c_str();
    std::string aside;
    if (!withTemporaryName(aside, [&](const char* n) { return fs::renameNoReplace(dir, name, n); }))
        return {nullptr, skipForError(errno)};
    auto pending = std::make_unique<MovedAside>(victim, own, std::move(aside));
    if (!pending->movedTheVictim()) {
        pending->undo();
        return {nullptr, {RemovalSkip::Reason::Changed}};
    }
    return {std::move(pending)};
}

Step replaceByLink(HeldFile& victim, HeldFile& kept, OwnChanges& own) {
    const int dir = victim.dir.get();
    std::string temp;
    if (!withTemporaryName(
            temp, [&](const char* n) { return fs::linkOpenFile(kept.file.get(), dir, n); }))
        return {nullptr, skipForError(errno)};
    std::string aside;
    if (!putLinkInPlace(victim, temp, aside)) {
        const int code = errno;
        fs::unlinkEntry(dir, temp.c_str());
        noteOwnChange(kept, own);
        return {nullptr, skipForError(code)};
    }
    noteOwnChange(kept, own);
    auto pending = std::make_unique<SwappedForLink>(victim, kept, own, std::move(aside));
    if (!pending->movedTheVictim()) {
        pending->undo();
        return {nullptr, {RemovalSkip::Reason::Changed}};
    }
    return {std::move(pending)};
}

} // namespace zembra

#include "trash.h"

#include "fs_checks.h"
#include "path_text.h"
#include "trash_info.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <utility>

namespace zembra::fs {

namespace {

// Beyond this many names taken, something other than earlier trashed files is at work.
constexpr int kLastAttempt = 1'000'000;

std::string infoNameOf(const std::string& trashName) {
    return trashName + ".trashinfo";
}

// Makes the .trashinfo, whole and never over another, on the disk before the file moves, so
// that no reader of the trash meets a trashed file without it, nor an empty or cut one, even
// when the run is killed or the machine stops meanwhile. 0, or errno (EEXIST: the name is
// taken).
int createTrashInfo(int infoFd, const std::string& trashName, std::string_view text) {
    return createWhole(infoFd, infoNameOf(trashName).c_str(), text, 0600, true) ? 0 : errno;
}

// A .trashinfo whose file is not (or no longer) in the trash. Should it stay for a reason of
// the system's, a trash reader lists an entry whose file is missing: nothing of the user's
// is lost with it.
void removeTrashInfo(int infoFd, const std::string& trashName) {
    unlinkEntry(infoFd, infoNameOf(trashName).c_str());
}

// Moves the entry into the trash's files/ directory without replacing anything there.
// 0, or errno.
int moveIntoTrash(int dirFd, const char* name, int filesFd, const std::string& trashName) {
    return renameNoReplace(dirFd, name, filesFd, trashName.c_str()) ? 0 : errno;
}

Outcome outcomeOfFailedMove(int error) {
    return error == ENOENT ? Outcome{Outcome::Status::Vanished} : Outcome::failed(error);
}

// What is now in the trash is not the scanned file (it was put in the file's place between
// the check and the move): it goes back, and its .trashinfo goes.
Outcome moveBack(int filesFd, int infoFd, const std::string& trashName, int dirFd,
                 const char* name) {
    if (!renameNoReplace(filesFd, trashName.c_str(), dirFd, name))
        return Outcome::failed(errno); // it stays in the trash, described by its .trashinfo
    removeTrashInfo(infoFd, trashName);
    return {Outcome::Status::Changed};
}

} // namespace

std::string pathInTrash(const TrashedFile& trashed) {
    return childPath(physicalPath(trashed.files.get(), ""), trashed.name);
}

Trash::Trash(std::string homeTrashPath) : dirs_(std::move(homeTrashPath)) {}

TrashResult Trash::moveToTrash(int dirFd, const char* name, const FileIdentity& id,
                               std::string_view originalPath) {
    if (!entryIs(dirFd, name, id))
        return {whyNotScanned(dirFd, name), {}};
    const TrashDir* trash = dirs_.trashDirFor(dirFd);
    if (trash == nullptr)
        return {{Outcome::Status::NoTrash}, {}};
    if (const int i = preparedFor(*trash, originalPath); i >= 0) {
        const Prepared p = std::move(prepared_[static_cast<std::size_t>(i)]);
        prepared_.erase(prepared_.begin() + i);
        if (std::optional<TrashResult> r = moveUnder(*trash, p.trashName, dirFd, name, id)) {
            if (p.attempt > 1)
                lastAttempt_[name] = p.attempt;
            return std::move(*r);
        }
        // Its name taken in the trash meanwhile: its .trashinfo is gone, another name is found.
    }
    const std::string text = trashInfoText(originalPath, std::time(nullptr));
    for (int attempt = firstAttempt(name); attempt <= kLastAttempt; ++attempt) {
        const std::string trashName = fs::trashName(name, attempt, trash->nameMax);
        if (std::optional<TrashResult> r = trashUnder(*trash, trashName, dirFd, name, id, text)) {
            if (attempt > 1)
                lastAttempt_[name] = attempt;
            return std::move(*r);
        }
    }
    return {Outcome::failed(EEXIST), {}};
}

int Trash::firstAttempt(const char* name) const {
    auto it = lastAttempt_.find(name);
    return it == lastAttempt_.end() ? 1 : it->second + 1;
}

std::optional<TrashResult> Trash::trashUnder(const TrashDir& trash, const std::string& trashName,
                                             int dirFd, const char* name, const FileIdentity& id,
                                             std::string_view infoText) {
    if (int e = createTrashInfo(trash.info.get(), trashName, infoText); e != 0)
        return e == EEXIST ? std::nullopt : std::optional(TrashResult{Outcome::failed(e), {}});
    return moveUnder(trash, trashName, dirFd, name, id);
}

std::optional<TrashResult> Trash::moveUnder(const TrashDir& trash, const std::string& trashName,
                                            int dirFd, const char* name, const FileIdentity& id) {
    // Everything the result holds is had before the file moves: once it has moved, nothing
    // may fail before the caller learns where it went.
    TrashedFile where{trash.files, trash.info, trashName, id};
    if (int e = moveIntoTrash(dirFd, name, trash.files.get(), trashName); e != 0) {
        removeTrashInfo(trash.info.get(), trashName);
        return e == EEXIST ? std::nullopt : std::optional(TrashResult{outcomeOfFailedMove(e), {}});
    }
    struct stat st {};
    if (!statEntry(trash.files.get(), trashName.c_str(), st) || !sameContents(st, id))
        return TrashResult{moveBack(trash.files.get(), trash.info.get(), trashName, dirFd, name),
                           {}};
    // The move reaches the disk with syncMoves, before the lines of its batch do.
    if (std::find(movedInto_.begin(), movedInto_.end(), trash.files.get()) == movedInto_.end())
        movedInto_.push_back(trash.files.get());
    where.id = identityOf(st);
    return TrashResult{{}, std::move(where)};
}

Trash::~Trash() {
    discardPrepared();
}

void Trash::prepare(int dirFd, const char* name, std::string_view originalPath) {
    const TrashDir* trash = dirs_.trashDirFor(dirFd);
    if (trash == nullptr)
        return;
    const std::string text = trashInfoText(originalPath, std::time(nullptr));
    for (int attempt = firstAttempt(name); attempt <= kLastAttempt; ++attempt) {
        const std::string trashName = fs::trashName(name, attempt, trash->nameMax);
        struct stat st;
        const bool taken = statEntry(trash->info.get(), infoNameOf(trashName).c_str(), st) ||
                           statEntry(trash->files.get(), trashName.c_str(), st) ||
                           std::any_of(prepared_.begin(), prepared_.end(), [&](const Prepared& p) {
                               return p.info.get() == trash->info.get() && p.trashName == trashName;
                           });
        if (taken)
            continue;
        Prepared p{trash->files, trash->info, std::string(originalPath), trashName, attempt,
                   {},           {}};
        p.fd = createTemporary(trash->info.get(), text, 0600, static_cast<int>(prepared_.size()),
                               p.temp);
        if (p.fd)
            prepared_.push_back(std::move(p));
        return;
    }
}

void Trash::syncPrepared() {
    std::vector<int> infoDirs;
    for (Prepared& p : prepared_) {
        if (p.ready)
            continue;
        const int info = p.info.get();
        const bool named = syncAll(p.fd.get()) && ::close(p.fd.release()) == 0 &&
                           renameNoReplace(info, p.temp.c_str(), infoNameOf(p.trashName).c_str());
        if (!named) {
            unlinkEntry(info, p.temp.c_str()); // moveToTrash makes one of its own
            p.trashName.clear();
            continue;
        }
        p.ready = true;
        if (std::find(infoDirs.begin(), infoDirs.end(), info) == infoDirs.end())
            infoDirs.push_back(info);
    }
    for (int info : infoDirs) {
        if (syncAll(info))
            continue;
        // Not known to be on the disk: no file moves on its promise.
        for (Prepared& p : prepared_)
            if (p.info.get() == info && p.ready) {
                removeTrashInfo(info, p.trashName);
                p.trashName.clear();
            }
    }
    std::erase_if(prepared_, [](const Prepared& p) { return p.trashName.empty(); });
}

void Trash::discardPrepared() {
    for (Prepared& p : prepared_) {
        if (p.ready)
            removeTrashInfo(p.info.get(), p.trashName);
        else
            unlinkEntry(p.info.get(), p.temp.c_str());
    }
    prepared_.clear();
}

int Trash::preparedFor(const TrashDir& trash, std::string_view originalPath) const {
    for (std::size_t i = 0; i < prepared_.size(); ++i)
        if (prepared_[i].ready && prepared_[i].files.get() == trash.files.get() &&
            prepared_[i].originalPath == originalPath)
            return static_cast<int>(i);
    return -1;
}

bool Trash::syncMoves() {
    bool synced = true;
    int error = 0;
    for (int files : std::exchange(movedInto_, {})) {
        if (!syncAll(files) && synced) {
            synced = false;
            error = errno;
        }
    }
    errno = error;
    return synced;
}

Outcome restoreFromTrash(const TrashedFile& trashed, int dirFd, const char* name) {
    struct stat st {};
    if (!statEntry(trashed.files.get(), trashed.name.c_str(), st))
        return {errno == ENOENT ? Outcome::Status::Vanished : Outcome::Status::Changed};
    if (!S_ISREG(st.st_mode) || identityOf(st) != trashed.id)
        return {Outcome::Status::Changed};
    if (!renameNoReplace(trashed.files.get(), trashed.name.c_str(), dirFd, name))
        return Outcome::failed(errno);
    removeTrashInfo(trashed.info.get(), trashed.name);
    return {};
}

} // namespace zembra::fs

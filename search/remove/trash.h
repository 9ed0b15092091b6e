#pragma once

// Moving a scanned file into the freedesktop.org trash of its file system, and back. Every
// step goes through descriptors: the file from its verified directory, the trash directories
// opened without following links.

#include "file_identity.h"
#include "fs.h"
#include "fs_outcome.h"
#include "trash_dirs.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zembra::fs {

// Where a trashed file lies: its entry `name` in the trash's files/ directory, described by
// info/`name`.trashinfo. What an undo needs.
struct TrashedFile {
    SharedDirFd files;
    SharedDirFd info;
    std::string name;
    FileIdentity id; // as it lies in the trash (a move changes the change time)
};

// The path of a trashed file's entry in the trash.
std::string pathInTrash(const TrashedFile& trashed);

struct TrashResult {
    Outcome outcome;
    TrashedFile trashed; // set when the outcome is Done
};

// The trash directories of the user running the search, found or made when a file first
// needs one and remembered for the run.
class Trash {
  public:
    // `homeTrashPath` as homeTrashPath() gives it; empty when the user has no home trash.
    explicit Trash(std::string homeTrashPath = fs::homeTrashPath());
    // The .trashinfo prepared for files that did not move go with it.
    ~Trash();
    Trash(const Trash&) = delete;
    Trash& operator=(const Trash&) = delete;

    // Moves the entry `name` of the verified directory `dirFd` into the trash of its file
    // system if it is still the scanned file `id`. `originalPath` is its absolute path, which
    // the .trashinfo records. The .trashinfo is made first (exclusively), then the file is
    // moved without replacing anything and checked to be the scanned file; if it is not, it
    // is moved back. NoTrash when its file system has no usable trash: the file then stays.
    TrashResult moveToTrash(int dirFd, const char* name, const FileIdentity& id,
                            std::string_view originalPath);
    // Whether a file of the directory would have a trash to go to; makes nothing.
    bool wouldTake(int dirFd) { return dirs_.wouldHaveTrashFor(dirFd); }
    // Makes the .trashinfo of a file about to be moved ahead of its move, under a temporary
    // name, so that the .trashinfo of many files reach the disk with one sync of their
    // directory (syncPrepared); moveToTrash then uses it. Nothing when the file's file system
    // has no trash or the .trashinfo cannot be made: moveToTrash then makes one of its own.
    void prepare(int dirFd, const char* name, std::string_view originalPath);
    // Puts every prepared .trashinfo on the disk under its own name: each file synced, renamed
    // into place, then each info/ directory synced once. One that cannot be is dropped.
    void syncPrepared();
    // Removes the prepared .trashinfo of the files that did not move.
    void discardPrepared();
    // Puts the moves made since the last call on the disk: each trash's files/ directory
    // that took a file is synced, once for all its files. False, errno set, when one cannot
    // be.
    bool syncMoves();

  private:
    // One try under one name in the trash; nullopt when that name is taken there.
    std::optional<TrashResult> trashUnder(const TrashDir& trash, const std::string& trashName,
                                          int dirFd, const char* name, const FileIdentity& id,
                                          std::string_view infoText);
    int firstAttempt(const char* name) const;
    // The .trashinfo made, and the move, under one name in the trash; nullopt when that name
    // is taken there.
    std::optional<TrashResult> moveUnder(const TrashDir& trash, const std::string& trashName,
                                         int dirFd, const char* name, const FileIdentity& id);
    // A .trashinfo made ahead for the file, or -1.
    int preparedFor(const TrashDir& trash, std::string_view originalPath) const;

    // A .trashinfo made ahead of its file's move.
    struct Prepared {
        SharedDirFd files, info;
        std::string originalPath;
        std::string trashName;
        int attempt = 1;
        std::string temp;   // its temporary name in info/ until it is synced
        UniqueFd fd;        // open until then
        bool ready = false; // on the disk under its own name
    };
    std::vector<Prepared> prepared_;

    TrashDirs dirs_;
    // Names that clashed in this run and the attempt that last served each, so that the
    // thousandth file of one name does not try the 999 names taken before it.
    std::unordered_map<std::string, int> lastAttempt_;
    std::vector<int> movedInto_; // the files/ directories that took a file since syncMoves
};

// Moves a trashed file back to the entry `name` of `dirFd`, never over another file, and
// removes its .trashinfo. Changed when the trash's entry is no longer the file put there;
// Failed with EEXIST when the name has been taken meanwhile (the file then stays in the
// trash, with its .trashinfo).
Outcome restoreFromTrash(const TrashedFile& trashed, int dirFd, const char* name);

} // namespace zembra::fs

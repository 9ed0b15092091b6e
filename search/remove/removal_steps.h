#pragma once

// The undoable steps of a removal. A file is never removed before its report line is on
// record: first a step that can be taken back (its name moved aside, the file moved to the
// trash, a link to the kept copy swapped into its name), then the line, then the step made
// final; if the line cannot be written, the step is taken back. Every step acts through the
// verified directory on the held file, checks that what it moved is that file, and records in
// OwnChanges the change time that its own renames and links gave the files involved.

#include "own_changes.h"
#include "removal.h"
#include "scanned_file.h"
#include "trash.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zembra {

// Where a file is after its step was taken back: under its own name again, or, when the way
// back failed (its name taken meanwhile, a refusal), still where the step had put it.
struct PutBack {
    std::string stayedAt; // that place's path; empty when the file has its name again
    int error = 0;        // why the way back failed
    bool home() const { return stayedAt.empty(); }
};

// A step taken and not yet final.
class PendingRemoval {
  public:
    PendingRemoval(HeldFile& victim, OwnChanges& own) : victim_(victim), own_(own) {}
    virtual ~PendingRemoval() = default;
    PendingRemoval(const PendingRemoval&) = delete;
    PendingRemoval& operator=(const PendingRemoval&) = delete;

    // Makes the step final once its line is on record. A file that another program changed
    // while the line was written (which may take long behind a full pipe) is put back
    // instead, since its new contents may exist nowhere else; so is one that cannot be let
    // go. Nothing when final; else why not, the step taken back, `stayedAt` saying where the
    // file is when the way back failed.
    virtual std::optional<RemovalSkip> finish() = 0;
    // Takes the step back.
    virtual PutBack undo() = 0;

  protected:
    HeldFile& victim_;
    OwnChanges& own_;
};

// A step taken, or why it could not be.
struct Step {
    std::unique_ptr<PendingRemoval> pending;
    RemovalSkip why{RemovalSkip::Reason::Changed};
};

// Delete: the victim's name moved to a temporary name (temporary_name.h) in its own
// directory; final when that name is unlinked. `path` is the victim's full path; the names
// are tried from number `firstName` on.
Step moveAside(HeldFile& victim, std::string_view path, OwnChanges& own, int firstName = 0);

// HardLink: a link to the kept copy swapped into the victim's name in one step, the victim
// waiting under a temporary name until the step is final (fs::LinkSwap).
Step swapInLink(HeldFile& victim, std::string_view path, HeldFile& kept, OwnChanges& own);

// Trash: the victim moved into the trash of its file system, with its .trashinfo; final as it
// is, undone by moving it back.
Step moveToTrash(HeldFile& victim, fs::Trash& trash, std::string_view originalPath,
                 OwnChanges& own);

// ShareExtents: the victim shares the kept copy's extents, the kernel comparing every range
// first. Nothing to undo: every path keeps its own bytes.
Step shareExtents(HeldFile& victim, HeldFile& kept, OwnChanges& own);

// A step that leaves nothing to undo or make final.
Step nothingToUndo(HeldFile& victim, OwnChanges& own);

// Records the held file's change time after a step of ours, as its descriptor shows it.
void noteOwnChange(HeldFile& f, OwnChanges& own);

// The reason for a step that failed with `code`.
RemovalSkip skipForError(int code);

} // namespace zembra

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
#include <string_view>

namespace zembra {

// A step taken and not yet final.
class PendingRemoval {
  public:
    PendingRemoval(HeldFile& victim, OwnChanges& own) : victim_(victim), own_(own) {}
    virtual ~PendingRemoval() = default;
    PendingRemoval(const PendingRemoval&) = delete;
    PendingRemoval& operator=(const PendingRemoval&) = delete;

    // Makes the step final once its line is on record. A file that another program changed
    // while the line was written (which may take long behind a full pipe) is put back
    // instead, since its new contents may exist nowhere else; so is one that cannot be let go.
    virtual std::optional<RemovalSkip> finish() = 0;
    // Takes the step back.
    virtual void undo() = 0;

  protected:
    HeldFile& victim_;
    OwnChanges& own_;
};

// A step taken, or why it could not be.
struct Step {
    std::unique_ptr<PendingRemoval> pending;
    RemovalSkip why{RemovalSkip::Reason::Changed};
};

// Delete: the victim's name moved to a temporary name in its own directory; final when that
// name is unlinked.
Step moveAside(HeldFile& victim, OwnChanges& own);

// HardLink: a link to the kept copy swapped into the victim's name in one step, the victim
// waiting under a temporary name until the step is final (fs::LinkSwap).
Step swapInLink(HeldFile& victim, HeldFile& kept, OwnChanges& own);

// Trash: the victim moved into the trash of its file system, with its .trashinfo; final as it
// is, undone by moving it back.
Step moveToTrash(HeldFile& victim, fs::Trash& trash, std::string_view originalPath,
                 OwnChanges& own);

// ShareExtents: the victim shares the kept copy's extents, the kernel comparing every range
// first. Nothing to undo: every path keeps its own bytes.
Step shareExtents(HeldFile& victim, HeldFile& kept, OwnChanges& own);

// A dry run: nothing changes.
Step nothingToUndo(HeldFile& victim, OwnChanges& own);

// Records the held file's change time after a step of ours, as its descriptor shows it.
void noteOwnChange(HeldFile& f, OwnChanges& own);

// The reason for a step that failed with `code`.
RemovalSkip skipForError(int code);

} // namespace zembra

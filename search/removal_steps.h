#pragma once

// The undoable steps of a removal. A file is never removed before its report line is on
// record: first a step that can be taken back (its name moved aside, or swapped for a link to
// the kept copy), then the line, then the step made final; if the line cannot be written,
// the step is taken back. Every step acts through the verified directory on the held file,
// checks that the name it moved is that file, and records in OwnChanges the change time
// that its own renames and links gave the files involved.

#include "own_changes.h"
#include "removal.h"
#include "scanned_file.h"

#include <memory>
#include <optional>
#include <string>

namespace zembra {

// A step taken and not yet final.
class PendingRemoval {
  public:
    PendingRemoval(HeldFile& victim, OwnChanges& own) : victim_(victim), own_(own) {}
    virtual ~PendingRemoval() = default;
    PendingRemoval(const PendingRemoval&) = delete;
    PendingRemoval& operator=(const PendingRemoval&) = delete;

    // Makes the step final once its line is on record. A failure here (which the step taken
    // makes all but impossible) puts the file back and says why.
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

// The victim's name moved to a temporary name in its own directory; final when that name is
// unlinked.
Step moveAside(HeldFile& victim, OwnChanges& own);

// The kept copy linked under the victim's name, the victim keeping a temporary name until
// the step is final. The name never goes missing where the file system can swap two names at
// once. Fails with EXDEV across devices, EMLINK at the link limit, EPERM where links are not
// allowed.
Step replaceByLink(HeldFile& victim, HeldFile& kept, OwnChanges& own);

// A step that changes nothing by name (a dry run, extents shared), so nothing to undo.
Step nothingToUndo(HeldFile& victim, OwnChanges& own);

// Records the held file's change time after a step of ours, as its descriptor shows it.
void noteOwnChange(HeldFile& f, OwnChanges& own);

// The reason for a step that failed with `code`.
RemovalSkip skipForError(int code);

} // namespace zembra

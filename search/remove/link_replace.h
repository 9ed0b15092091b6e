#pragma once

// Replacing a dropped file by a hard link to the kept copy, for files known equal byte for
// byte: every path stays readable with the same bytes, and the dropped file's space comes
// back. The dropped name never disappears: the link is swapped into its place in one step.

#include "file_identity.h"
#include "fs.h"
#include "fs_outcome.h"

#include <string>

namespace zembra::fs {

// A file as the scan found it, reached through its verified directory.
struct ScannedEntry {
    int dirFd;
    const char* name;
    FileIdentity id;
};

// A hard link to the kept copy standing in the dropped file's place, while the dropped file
// waits beside it under a temporary name for commit() or undo(). Destroyed while still
// pending, it undoes.
class LinkSwap {
  public:
    LinkSwap() = default;
    LinkSwap(LinkSwap&& o) noexcept = default;
    LinkSwap& operator=(LinkSwap&& o) noexcept;
    LinkSwap(const LinkSwap&) = delete;
    LinkSwap& operator=(const LinkSwap&) = delete;
    ~LinkSwap();

    bool pending() const { return static_cast<bool>(dir_); }
    // The kept file as it is after the swap: a link and a rename move its change time, so the
    // caller's later checks of the kept copy compare against this.
    const FileIdentity& keptNow() const { return kept_; }
    // The dropped file's temporary name in its directory (temporary_name.h).
    const std::string& temporaryName() const { return temp_; }
    // Removes the dropped file's temporary name, its last one unless it had others: its space
    // comes back once nothing holds it open. On failure the swap is still pending.
    Outcome commit();
    // Puts the dropped file back under its name and removes the link made in its place. On
    // failure the dropped file stays under its temporary name.
    Outcome undo();

  private:
    friend Outcome swapInLink(const ScannedEntry& kept, const ScannedEntry& dropped,
                              LinkSwap& swap);

    UniqueFd dir_; // the dropped file's directory
    std::string name_;
    std::string temp_;
    FileIdentity dropped_;
    FileIdentity kept_;
};

// Links the kept file under a temporary name in the dropped file's directory (by name, not
// following a link) and checks that the new name is the kept file and that the dropped file
// is still as scanned; then swaps the two names in one step (renameat2 RENAME_EXCHANGE) and
// checks that the file it took the place of is the dropped file, else swaps back. On any
// failure nothing has changed and the outcome says why: Failed with EXDEV (another file
// system), EMLINK (too many links), EPERM (protected or immutable files), ...; Unsupported
// when the file system cannot swap two names; Changed or Vanished when a file is not as
// scanned. The kept file's change time moves with every link made to it. A swap still pending
// in `swap` is undone first.
Outcome swapInLink(const ScannedEntry& kept, const ScannedEntry& dropped, LinkSwap& swap);

// swapInLink, then commit.
Outcome replaceByLink(const ScannedEntry& kept, const ScannedEntry& dropped);

} // namespace zembra::fs

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zembra {

// What the removal pass does with each file the plan drops.
enum class RemovalAction : std::uint8_t {
    Delete, // unlink it: 「A」を消去しました
    Trash,  // move it to the desktop's trash: 「A」をごみ箱へ移しました
    HardLink, // replace it by a hard link to the kept copy: 「A」を「B」へのリンクにしました
    ShareExtents, // let it share the kept copy's extents: 「A」の領域を「B」と共有しました
};
// One past the last way: the number of rows of the ways' table, which does not build without
// a row for each.
inline constexpr std::size_t kRemovalWayCount = 4;

// Why a planned removal did not happen. The pane gets no line for it; the front end tells
// the user besides.
struct RemovalSkip {
    enum class Reason : std::uint8_t {
        Changed,    // no longer the file the scan found, unchanged
        Vanished,   // gone since the scan
        NoKeptCopy, // no file the group keeps is still there as scanned
        Unproven,   // changed too recently for its time stamps to prove it unchanged
        NoTrash,    // its file system has no usable trash
        NoLock,     // the lock that keeps two runs' removals apart cannot be used: `error`
        Failed,     // the system refused: `error` holds errno
        // A link would change what its path grants: the kept copy has another owner, group,
        // mode or extended attributes (file_grants.h).
        GrantsDiffer,
        NotOnRecord, // its line could not be written, and its way back failed: `error`
        // The file has names outside every registered directory: removing this one would free
        // nothing, its bytes living on under the others.
        OutsideNames,
    };
    Reason reason;
    int error = 0;
    // Where the file is when a step taken back could not give it its name again (its name
    // taken meanwhile, a refusal): its temporary name, or its place in the trash. Empty
    // otherwise.
    std::string stayedAt = {};
};

// One planned removal: table entry `drop` goes the `way` chosen, table entry `keep` being the
// copy that stays (its link target, the extents it shares, the copy that must still be there).
// The removal pass either carries it out or, in a dry run, says it: the same values either way.
struct RemovalStep {
    int keep;
    int drop;
    RemovalAction way;
};

} // namespace zembra

#pragma once

// Letting a dropped file share the kept copy's extents where the file system can
// (FIDEDUPERANGE): every path keeps its own file, and the dropped file's blocks come back.
// The kernel compares each range itself before it shares it, so bytes that changed since the
// scan are never replaced. FICLONE, which replaces without comparing, is never used.

#include "file_identity.h"
#include "fs_outcome.h"

#include <cstdint>

namespace zembra::fs {

struct SharedExtents {
    Outcome outcome; // Done when every byte of the dropped file is now shared
    std::uint64_t bytesShared = 0;
};

constexpr std::uint64_t kShareChunk = 16u << 20;

// Shares the kept file's extents with the dropped file, `chunk` bytes per request, from the
// start. Both descriptors are the scanned files as the caller opened and verified them
// (read-only serves: the kernel lets the owner, root and anyone who may write the dropped
// file share into it); both are checked again here against their identities.
// Changed when a file is not as scanned or a range's bytes differ (what was shared before
// stays shared: it was equal); Unsupported (EOPNOTSUPP, EINVAL, ENOTTY) on a file system that
// cannot share; Failed for other refusals (EXDEV, EPERM for an immutable file, ...).
SharedExtents shareExtents(int keptFd, const FileIdentity& kept, int droppedFd,
                           const FileIdentity& dropped, std::uint64_t chunk = kShareChunk);

} // namespace zembra::fs

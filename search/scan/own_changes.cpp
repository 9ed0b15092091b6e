/*
 * Tells the run's own changes from foreign ones by keeping, per device and inode, the last change
 * time a removal step left.
 */
#include "own_changes.h"

namespace zembra {

bool OwnChanges::unchanged(const FileIdentity& scanned, const FileIdentity& now) const {
    if (now == scanned)
        return true;
    if (!now.sameContents(scanned))
        return false;
    const auto at = ctimes_.find({now.dev, now.ino});
    return at != ctimes_.end() && at->second == now.ctimeNs;
}

void OwnChanges::record(const FileIdentity& before, const FileIdentity& after) {
    // A later step overwrites the earlier time.
    if (after.sameContents(before))
        ctimes_[{after.dev, after.ino}] = after.ctimeNs;
}

} // namespace zembra

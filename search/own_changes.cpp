/*
 * Accepts a file whose change time alone differs from the scan, provided that time is the one last
 * recorded for its device and inode.
 */
#include "own_changes.h"

namespace zembra {

bool OwnChanges::unchanged(const FileIdentity& scanned, const FileIdentity& now) const {
    if (now == scanned)
        return true;
    if (!now.sameFile(scanned) || now.size != scanned.size || now.mtimeNs != scanned.mtimeNs)
        return false;
    const auto at = ctimes_.find({now.dev, now.ino});
    return at != ctimes_.end() && at->second == now.ctimeNs;
}

void OwnChanges::record(const FileIdentity& before, const FileIdentity& after) {
    // A later step overwrites the entry: after change times 5 and then 9, only 9 is vouched for.
    if (after.sameFile(before) && after.size == before.size && after.mtimeNs == before.mtimeNs)
        ctimes_[{after.dev, after.ino}] = after.ctimeNs;
}

} // namespace zembra

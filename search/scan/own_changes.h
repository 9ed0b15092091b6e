#pragma once

#include "file_identity.h"

#include <cstdint>
#include <map>
#include <utility>

namespace zembra {

// The changes that the run's own removals made to files it keeps checking. Unlinking,
// renaming or linking one name of a file sets that file's change time (its link count
// changed), so its other names, and a kept copy that gained a link, would look changed to the
// next check. Each such change is recorded as the file's new change time, taken from a
// descriptor held across the step; the checks accept the scanned identity or that one, and
// nothing else.
class OwnChanges {
  public:
    // Whether a file that now shows `now` is still the scanned file, unchanged but for the
    // run's own steps.
    bool unchanged(const FileIdentity& scanned, const FileIdentity& now) const;

    // A step of the run took the file from `before` (an identity the checks accepted) to
    // `after`, as a descriptor held across the step shows it. Recorded only if the step
    // changed nothing but the change time: a file that another program wrote meanwhile is
    // not made to look unchanged.
    void record(const FileIdentity& before, const FileIdentity& after);

  private:
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::int64_t> ctimes_; // dev, ino
};

} // namespace zembra

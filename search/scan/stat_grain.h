#pragma once

#include <cstdint>

namespace zembra {

// A stat proves nothing within the clock's grain (git's "racily clean" rule). A file written
// again within the same tick of the file system's timestamps keeps its change time, so a stat
// taken in that tick cannot show that the file stays as it was. The scan reads the kernel's
// coarse clock before it stats a directory's files; a file whose change time is not older
// than that reading by the grain of its time stamps may change later without its stat
// showing it.
//
// The grain is judged from the change time itself, erring on the long side: 2 s when it has
// no fraction of a second (whole seconds, as on ext4 with 128-byte inodes, or FAT's 2 s);
// else the largest power of ten (nanoseconds up to 100 ms) that divides its fraction, at
// least the coarse clock's tick, since the kernel stamps times from that clock. A change time
// in the future proves nothing either.
bool statProvesNothing(std::int64_t ctimeNs, std::int64_t observedNs);

// The grain assumed for a change time, as above.
std::int64_t timestampGrainNs(std::int64_t ctimeNs);

} // namespace zembra

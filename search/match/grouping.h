#pragma once

#include "display.h"
#include "file_table.h"

namespace zembra {

// Which entries of the table a mode compares with each other: the entries of one key. The
// table is put in key order once, equal keys in order of discovery, so each key's entries
// stand together as one run; everything after the ordering finds them as runs. One grouping
// per mode: the file name for the modes that compare same-name files, the size for the mode
// that compares contents whatever the names.
class Grouping {
  public:
    virtual ~Grouping() = default;

    // Puts the table in key order, equal keys in order of discovery. Polls for a
    // stop: throws RunStopped, leaving the table in no particular order.
    virtual void order(FileTable& table, const StopToken& stop) const = 0;
    // Whether two entries have one key.
    virtual bool sameKey(const FileTable& table, const FileRec& a, const FileRec& b) const = 0;

    // The end of the run of one key that begins at `start` of the ordered table.
    int runEnd(const FileTable& table, int start) const;
};

// Files of one name, byte for byte: every upper-case Latin letter before every lower-case one,
// a prefix before its extensions.
const Grouping& byName();

// Files of one size, the largest size first, and within a size by name as byName orders
// them. An empty file is a run of its own: it has no contents to compare and no space to
// give back, and its name is all it holds.
const Grouping& bySize();

} // namespace zembra

#pragma once

// The names of each dropped file that the scan saw, against the names the file has: a file
// with names outside every registered directory keeps its bytes under them whatever happens
// to the names in the scan, so deleting or trashing one of those would free nothing while the
// report said "removed".

#include "file_table.h"
#include "removal.h"
#include "removal_plan.h"
#include "scanned_file.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace zembra {

class NamesSeen {
  public:
    NamesSeen() = default;
    // Counts the names of each file that `plan` drops: two entries of one path (a directory
    // reached through two registrations) are one name.
    NamesSeen(const FileTable& table, const RemovalPlan& plan);

    // Whether the step would remove a name that frees nothing: its way frees a file only
    // with its last name (a deletion, a move to the trash), and the held file has more
    // names than the scan saw. (A link or shared extents replace what the name holds either
    // way.)
    bool namesOutsideTheScan(const FileTable& table, const RemovalStep& step,
                             const HeldFile& victim) const;

  private:
    struct Key {
        std::uint64_t dev, ino;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const {
            return std::hash<std::uint64_t>()(k.ino * 0x9E3779B97F4A7C15ULL ^ k.dev);
        }
    };
    std::unordered_map<Key, std::size_t, KeyHash> seen_;
};

} // namespace zembra

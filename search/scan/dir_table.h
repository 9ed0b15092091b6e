#pragma once

#include "paged_array.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zembra {

// Every directory a run entered: a registered directory by its physical path, any other by
// its parent and its name, each with its device and inode. Full paths are built when needed,
// so memory stays linear in the tree however deep it is, and every directory can be reached
// again from its registered root and checked to be the one the scan entered.
class DirTable {
  public:
    static constexpr std::uint32_t kNoParent = UINT32_MAX;

    struct Dir {
        std::uint32_t parent = kNoParent;
        std::uint32_t nameLen = 0;
        std::uint64_t nameOff = 0; // a root's name is its whole physical path
        std::uint64_t dev = 0;
        std::uint64_t ino = 0;
    };

    std::uint32_t addRoot(std::string_view physicalPath, std::uint64_t dev, std::uint64_t ino);
    std::uint32_t add(std::uint32_t parent, std::string_view name, std::uint64_t dev,
                      std::uint64_t ino);
    void clear();

    std::size_t size() const { return dirs_.size(); }
    const Dir& operator[](std::uint32_t d) const { return dirs_[d]; }
    std::string_view name(std::uint32_t d) const;
    bool isRoot(std::uint32_t d) const { return dirs_[d].parent == kNoParent; }

    // The directory's physical path: its root's path, then "/" and each name below it
    // (a root of "/" is not doubled).
    void appendPath(std::string& out, std::uint32_t d) const;
    std::string path(std::uint32_t d) const;

    // `d` and its ancestors, the root first.
    std::vector<std::uint32_t> chain(std::uint32_t d) const;

  private:
    // Paged: a tree of millions of directories grows them without a copy of all before.
    PagedArray<Dir> dirs_;
    PagedArray<char> names_;
};

} // namespace zembra

#pragma once

#include "content_groups.h"
#include "display.h"
#include "file_table.h"
#include "fs.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zembra {

// The directories that hold the files a comparison pass reads, each checked to be the
// directory the scan entered: a file is then opened by its name beneath its directory, not by
// its whole path from "/", whose every component the kernel would look up again. All are
// opened before the pass's threads start and held unchanged until it ends, so that a thread
// that reads on a descriptor table of its own (fs::useOwnDescriptorTable) has them in it: a
// descriptor that one thread opens on its own table means nothing, or another file, to the
// next. A directory beyond `capacity`, or one that cannot be had as scanned, is left to the
// open from "/".
class ReadingDirs {
  public:
    // Opens the directories of the groups' members, in the order of the groups, up to
    // `capacity`. Keeps the display alive and polls it for a stop (throws RunStopped).
    ReadingDirs(const FileTable& table, const ContentGroups& groups, std::size_t capacity,
                Display& display);
    ~ReadingDirs();
    ReadingDirs(const ReadingDirs&) = delete;
    ReadingDirs& operator=(const ReadingDirs&) = delete;

    // What openScannedFile(table, r) gives: the entry's file as the scanned file, an empty
    // handle when its path leads elsewhere now, EInOutError when it cannot be opened. Safe on
    // any thread whose table was copied after the construction.
    fs::UniqueFd openFile(const FileRec& r) const;
    // The descriptors held.
    std::size_t held() const { return held_; }

  private:
    void hold(std::uint32_t d);
    int openChecked(std::uint32_t d);

    static constexpr int kNotYet = -2;  // not needed so far
    static constexpr int kNotHeld = -1; // beyond the capacity, or not the scanned directory

    const FileTable& table_;
    std::size_t capacity_;
    std::size_t held_ = 0;
    std::vector<int> fds_; // per directory: a descriptor, or one of the above
};

// openScannedFile, through `dirs` when given.
fs::UniqueFd openScannedFile(const FileTable& table, const FileRec& r, const ReadingDirs* dirs);

} // namespace zembra

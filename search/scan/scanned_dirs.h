#pragma once

#include "file_table.h"
#include "fs.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace zembra {

// The directories of a table held open while a pass reads their files, each checked to be
// the directory the scan entered: a file is then opened by its name beneath its directory,
// not by its whole path from "/", whose every component the kernel would look up again (a
// quarter of the reading's time on a tree of small files). Directories are held as the pass
// first needs them, up to `capacity`, until the pass ends; a directory beyond that, or one
// that cannot be had as scanned, is left to the open from "/". Shared by the threads of a
// pass, without a lock.
class ScannedDirs {
  public:
    ScannedDirs(const FileTable& table, std::size_t capacity);
    ~ScannedDirs();
    ScannedDirs(const ScannedDirs&) = delete;
    ScannedDirs& operator=(const ScannedDirs&) = delete;

    // What openScannedFile(table, r) gives: the entry's file as the scanned file, an empty
    // handle when its path leads elsewhere now, EInOutError when it cannot be opened.
    fs::UniqueFd openFile(const FileRec& r);

  private:
    int held(std::uint32_t d);

    static constexpr int kNotYet = -2;  // not asked for yet
    static constexpr int kNotHeld = -1; // not the scanned directory any more

    const FileTable& table_;
    std::size_t capacity_;
    std::atomic<std::size_t> count_{0};
    std::unique_ptr<std::atomic<int>[]> fds_; // per directory: a descriptor, or the above
};

// openScannedFile, through `dirs` when given.
fs::UniqueFd openScannedFile(const FileTable& table, const FileRec& r, ScannedDirs* dirs);

// The descriptors a pass may hold for its directories when each of `threads` threads may
// hold `perThread` files open at once: what the open-file limit leaves, less a spare.
std::size_t dirsTheFileLimitAllows(std::size_t threads, std::size_t perThread);

} // namespace zembra

#pragma once

#include "file_table.h"
#include "fs.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace zembra {

// The directories of a table held open, each checked to be the directory the scan entered,
// while a pass reads their files: a file is then opened by its name beneath its directory,
// not by its whole path from "/", whose every component the kernel would look up again (a
// quarter of the reading's time on a tree of small files). As many are held as `capacity`
// allows, and all are let go when it is reached; a directory that cannot be had so is left
// to the open from "/". Shared by the threads of a pass.
class ScannedDirs {
  public:
    ScannedDirs(const FileTable& table, std::size_t capacity);

    // What openScannedFile(table, r) gives: the entry's file as the scanned file, an empty
    // handle when its path leads elsewhere now, EInOutError when it cannot be opened.
    fs::UniqueFd openFile(const FileRec& r);

  private:
    using Held = std::shared_ptr<const fs::UniqueFd>;
    Held dir(std::uint32_t d);

    const FileTable& table_;
    std::size_t capacity_;
    std::mutex mutex_;
    std::unordered_map<std::uint32_t, Held> held_;
};

// openScannedFile, through `dirs` when given.
fs::UniqueFd openScannedFile(const FileTable& table, const FileRec& r, ScannedDirs* dirs);

// The descriptors a pass may hold for its directories when each of `threads` threads may
// hold `perThread` files open at once: what the open-file limit leaves, less a spare.
std::size_t dirsTheFileLimitAllows(std::size_t threads, std::size_t perThread);

} // namespace zembra

#pragma once

#include "display.h"
#include "file_table.h"
#include "scanned_blocks.h"
#include "scanned_dirs.h"

#include <cstdint>
#include <vector>

namespace zembra {

// Compares the files of two entries of one size byte for byte, with buffers of its own: one
// instance to a thread.
class PairComparer {
  public:
    // Opens the files through `dirs` when given.
    explicit PairComparer(const FileTable& table, ScannedDirs* dirs = nullptr);

    // True when both files, opened as the scanned files, hold the same bytes and both end at
    // the scanned size. A path that no longer leads to the scanned file, unchanged, equals
    // nothing. Throws EInOutError when a file is gone or cannot be opened, read or closed,
    // as a comparison from the start meets it: the first file's open, then the second's, then
    // the reads block by block. Keeps the display alive, when given, as it reads.
    bool equal(int a, int b, Display* display);

  private:
    bool equalBytes(int fa, int fb, std::uint64_t size, std::size_t block, Display* display);

    const FileTable& table_;
    ScannedDirs* dirs_;
    std::vector<char> bufA_, bufB_;
};

} // namespace zembra

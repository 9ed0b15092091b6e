#pragma once

#include "display.h"
#include "file_table.h"
#include "fs.h"
#include "reading_dirs.h"
#include "scanned_blocks.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace zembra {

// Compares the files of two entries of one size byte for byte, with buffers of its own: one
// instance to a thread.
class PairComparer {
  public:
    // Opens the files through `dirs` when given.
    explicit PairComparer(const FileTable& table, const ReadingDirs* dirs = nullptr);

    // True when both files, opened as the scanned files, hold the same bytes and both end at
    // the scanned size. A path that no longer leads to the scanned file, unchanged, equals
    // nothing. Throws EInOutError when a file is gone or cannot be opened, read or closed,
    // as a comparison from the start meets it: the first file's open, then the second's, then
    // the reads block by block. Keeps the display alive, when given, as it reads.
    bool equal(int a, int b, Display* display);
    // The same for the files of entries `a` and `b`, open for reading as `fa` and `fb`, each
    // `size` bytes long as scanned, read from their start. Throws EInOutError,
    // naming the file, when a read fails.
    bool equalOpen(int a, int fa, int b, int fb, std::uint64_t size, Display* display);
    // How many files read since the last call had to come from the disk.
    int tookFromDisk() { return std::exchange(tookFromDisk_, 0); }

  private:
    // An open file of a table entry.
    struct OpenEntry {
        int entry;
        int fd;
    };

    // The next block of the file, and closing it; a failure names the entry's path.
    ScannedBlocks::Step readNext(ScannedBlocks& blocks, OpenEntry file, char* buf);
    void close(fs::UniqueFd& fd, int entry);
    bool equalBytes(OpenEntry fa, OpenEntry fb, std::uint64_t size, std::size_t block,
                    Display* display);

    const FileTable& table_;
    const ReadingDirs* dirs_;
    std::vector<char> bufA_, bufB_;
    int tookFromDisk_ = 0;
};

} // namespace zembra

#pragma once

#include <cstddef>
#include <cstdint>

namespace zembra {

// The read block for a file of `size` bytes: at most `most`, and for a small file just
// enough to read it whole and see that it ends where it should.
std::size_t blockFor(std::uint64_t size, std::size_t most);

// Reads a file that the scan saw with a given size, block by block, no further than what
// shows whether it still ends exactly there: a file that grew or shrank since the scan is not
// the scanned file, and one that keeps growing cannot hold the run.
class ScannedBlocks {
  public:
    enum class Step : std::uint8_t {
        More,    // a full block, more to come
        Last,    // the last block: the file ends at its scanned size
        Changed, // it ended before or after its scanned size
    };

    ScannedBlocks(std::uint64_t size, std::size_t block) : left_(size), block_(block) {}

    // Reads the next block into `buf`, which has room for a block. Throws EInOutError.
    Step next(int fd, char* buf);
    // The bytes the latest read delivered.
    std::size_t got() const { return got_; }

  private:
    std::uint64_t left_;
    std::size_t block_;
    std::size_t got_ = 0;
};

} // namespace zembra

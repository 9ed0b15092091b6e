#include "scanned_blocks.h"

#include "fs.h"

#include <algorithm>

namespace zembra {

std::size_t blockFor(std::uint64_t size, std::size_t most) {
    // A small file is read whole into a buffer just big enough, with room to show that it
    // grew: a worker to each core, or more on a cold disk, needs no big buffers for them.
    constexpr std::size_t kPage = 4096;
    if (size >= most)
        return most;
    return std::min(most, (static_cast<std::size_t>(size) / kPage + 1) * kPage);
}

ScannedBlocks::Step ScannedBlocks::next(int fd, char* buf) {
    got_ = fs::readNextBlock(fd, buf, block_, left_);
    if (left_ < block_)
        return got_ == left_ ? Step::Last : Step::Changed;
    if (got_ < block_)
        return Step::Changed;
    left_ -= got_;
    return Step::More;
}

} // namespace zembra

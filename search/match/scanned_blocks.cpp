#include "scanned_blocks.h"

#include "fs.h"

#include <algorithm>

namespace zembra {

namespace {
// Smaller files are read whole: a hole in them costs less to read than to ask about.
constexpr std::uint64_t kAskForHolesFrom = std::uint64_t{1} << 20;
} // namespace

std::size_t blockFor(std::uint64_t size, std::size_t most) {
    // A small file is read whole into a buffer just big enough, with room to show that it
    // grew: a worker to each core, or more on a cold disk, needs no big buffers for them.
    constexpr std::size_t kPage = 4096;
    if (size >= most)
        return most;
    return std::min(most, (static_cast<std::size_t>(size) / kPage + 1) * kPage);
}

std::size_t firstBlockFor(std::uint64_t size, std::size_t block) {
    constexpr std::size_t kFirst = 4096;
    return size > kFirst ? std::min(kFirst, block) : block;
}

ScannedBlocks::ScannedBlocks(std::uint64_t size, std::size_t block, std::size_t first)
    : size_(size), left_(size), block_(block), first_(first > 0 ? std::min(first, block) : block),
      dataTo_(size < kAskForHolesFrom ? UINT64_MAX : 0) {}

ScannedBlocks::Step ScannedBlocks::next(int fd, char* buf, bool* waited) {
    const bool first = left_ == size_;
    const std::size_t block = first ? first_ : block_;
    got_ = fs::readNextBlock(fd, buf, block, left_, offset(), first ? waited : nullptr);
    if (left_ < block)
        return got_ == left_ ? Step::Last : Step::Changed;
    if (got_ < block)
        return Step::Changed;
    left_ -= got_;
    return Step::More;
}

std::uint64_t ScannedBlocks::nextData(int fd) {
    const std::uint64_t at = offset();
    if (at >= dataTo_ && at < size_) {
        const fs::DataStretch data = fs::dataFrom(fd, at);
        dataFrom_ = data.first;
        dataTo_ = std::max(data.end, at + 1); // not asked again before the next read
    }
    // Past the scanned size the read tells whether the file still ends there.
    return std::min(std::max(dataFrom_, at), size_);
}

} // namespace zembra

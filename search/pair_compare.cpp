#include "pair_compare.h"

#include "fs.h"
#include "scanned_file.h"

#include <cstring>
#include <fcntl.h>

namespace zembra {

namespace {
// Large enough that big files stream at memory speed, small enough to stay in cache.
constexpr std::size_t kBlock = std::size_t{256} * 1024;
} // namespace

std::size_t blockFor(std::uint64_t size, std::size_t most) {
    // A small file is read whole into a buffer just big enough, with room to show that it
    // grew: a worker to each core, or more on a cold disk, needs no big buffers for them.
    constexpr std::size_t kPage = 4096;
    if (size >= most)
        return most;
    return std::min(most, (static_cast<std::size_t>(size) / kPage + 1) * kPage);
}

PairComparer::PairComparer(const FileTable& table) : table_(table) {}

bool PairComparer::equal(int a, int b, Display* display) {
    fs::UniqueFd fa = openScannedFile(table_, table_[a]);
    if (!fa)
        return false;
    fs::UniqueFd fb = openScannedFile(table_, table_[b]);
    if (!fb)
        return false;
    const bool same =
        equalOpen(fa.get(), fb.get(), static_cast<std::uint64_t>(table_[a].Size), display);
    fa.close();
    fb.close();
    return same;
}

bool PairComparer::equalOpen(int fa, int fb, std::uint64_t size, Display* display) {
    if (size > kBlock) {
        ::posix_fadvise(fa, 0, 0, POSIX_FADV_SEQUENTIAL);
        ::posix_fadvise(fb, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    const std::size_t block = blockFor(size, kBlock);
    if (bufA_.size() < block) {
        bufA_.resize(block);
        bufB_.resize(block);
    }
    return equalBytes(fa, fb, size, block, display);
}

bool PairComparer::equalBytes(int fa, int fb, std::uint64_t size, std::size_t block,
                              Display* display) {
    // Reads no further than the scanned size and what shows a file longer than that: equal
    // only when both files end exactly there, so a file that grew or shrank since differs
    // from its twin, and one that keeps growing cannot hold the run.
    for (std::uint64_t left = size;;) {
        const std::size_t na = fs::readNextBlock(fa, bufA_.data(), block, left);
        const std::size_t nb = fs::readNextBlock(fb, bufB_.data(), block, left);
        if (display != nullptr)
            display->keepAlive();
        if (na != nb || std::memcmp(bufA_.data(), bufB_.data(), na) != 0)
            return false;
        if (left < block)
            return na == left;
        if (na < block)
            return false;
        left -= na;
    }
}

} // namespace zembra

/*
 * Compares two table entries' files in lock step. equal() opens both and hands the descriptors to
 * equalOpen(), which sizes the buffers and passes on to equalBytes(), where one ScannedBlocks per
 * file tracks the position. The buffers and the count of disk reads outlive a call, so later pairs
 * reuse the memory.
 */
#include "pair_compare.h"

#include "fs.h"
#include "io_error.h"
#include "scanned_file.h"

#include <cstring>
#include <fcntl.h>

namespace zembra {

namespace {
// Large enough that big files stream at memory speed, small enough to stay in cache.
constexpr std::size_t kBlock = std::size_t{256} * 1024;
} // namespace

PairComparer::PairComparer(const FileTable& table, const ReadingDirs* dirs)
    : table_(table), dirs_(dirs) {}

bool PairComparer::equal(int a, int b, Display* display) {
    fs::UniqueFd fa = openScannedFile(table_, table_[a], dirs_);
    if (!fa)
        return false;
    fs::UniqueFd fb = openScannedFile(table_, table_[b], dirs_);
    if (!fb)
        return false;
    const bool same =
        equalOpen(a, fa.get(), b, fb.get(), static_cast<std::uint64_t>(table_[a].Size()), display);
    // Closed explicitly so that a failed close is thrown with the path, in place of the result.
    close(fa, a);
    close(fb, b);
    return same;
}

bool PairComparer::equalOpen(int a, int fa, int b, int fb, std::uint64_t size, Display* display) {
    if (size > kBlock) {
        fs::adviseSequential(fa);
        fs::adviseSequential(fb);
    }
    // For 10000 bytes the block is 12288: 4096 are read first, then the remaining 5904, which
    // being less than a block can show the end.
    const std::size_t block = blockFor(size, kBlock);
    if (bufA_.size() < block) {
        bufA_.resize(block);
        bufB_.resize(block);
    }
    return equalBytes({a, fa}, {b, fb}, size, block, display);
}

// A failure names the entry's path, built only then.
ScannedBlocks::Step PairComparer::readNext(ScannedBlocks& blocks, OpenEntry file, char* buf) {
    try {
        bool waited = false;
        const ScannedBlocks::Step step = blocks.next(file.fd, buf, &waited);
        // Only a file's first block reports waiting, so each comparison adds at most one per file.
        tookFromDisk_ += waited ? 1 : 0;
        return step;
    } catch (const EInOutError& e) {
        throw e.at(table_.FullPath(table_[file.entry]));
    }
}

void PairComparer::close(fs::UniqueFd& fd, int entry) {
    try {
        fd.close();
    } catch (const EInOutError& e) {
        throw e.at(table_.FullPath(table_[entry]));
    }
}

bool PairComparer::equalBytes(OpenEntry fa, OpenEntry fb, std::uint64_t size, std::size_t block,
                              Display* display) {
    // Equal only when both files end exactly at the scanned size.
    const std::size_t first = firstBlockFor(size, block);
    ScannedBlocks a(size, block, first), b(size, block, first);
    for (;;) {
        const std::pair<ScannedBlocks*, int> both[] = {{&a, fa.fd}, {&b, fb.fd}};
        skipSharedHole(both, [](const auto& f) { return f; });
        const ScannedBlocks::Step sa = readNext(a, fa, bufA_.data());
        const ScannedBlocks::Step sb = readNext(b, fb, bufB_.data());
        if (display != nullptr)
            display->keepAlive();
        // Changed is tested first: without it both reads delivered the same count, so a.got()
        // holds for both buffers.
        if (sa == ScannedBlocks::Step::Changed || sb == ScannedBlocks::Step::Changed ||
            std::memcmp(bufA_.data(), bufB_.data(), a.got()) != 0)
            return false;
        // Both files share size, block and offset, so b is at its last block too.
        if (sa == ScannedBlocks::Step::Last)
            return true;
    }
}

} // namespace zembra

#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace zembra {

// The read block for a file of `size` bytes: at most `most`, and for a small file just
// enough to read it whole and see that it ends where it should.
std::size_t blockFor(std::uint64_t size, std::size_t most);

// The first block read of a file of `size` bytes compared with others of its size, where later
// blocks are `block` bytes: its first 4 KiB where it holds more, so that files which differ
// early are told apart before the rest is read; a smaller file whole.
std::size_t firstBlockFor(std::uint64_t size, std::size_t block);

// Reads a file that the scan saw with a given size, block by block, no further than what
// shows whether it still ends exactly there: a file that grew or shrank since the scan is not
// the scanned file, and one that keeps growing cannot hold the run.
//
// A sparse file's holes need not be read: files compared together may skip a stretch that is
// a hole in each of them (skipSharedHole). Files below a megabyte are read whole, unasked.
class ScannedBlocks {
  public:
    enum class Step : std::uint8_t {
        More,    // a full block, more to come
        Last,    // the last block: the file ends at its scanned size
        Changed, // it ended before or after its scanned size
    };

    // Reads in blocks of `block` bytes, the first `first` bytes long where given (at most
    // `block`): a first block that already tells a file from the others saves reading on.
    ScannedBlocks(std::uint64_t size, std::size_t block, std::size_t first = 0);

    // Reads the next block into `buf`, which has room for a block, from offset() on, whatever
    // the file's own offset. Throws EInOutError. With `waited` given, the first block tells
    // there whether it had to come from the disk (fs::readNextBlock).
    Step next(int fd, char* buf, bool* waited = nullptr);
    // The bytes the latest read delivered.
    std::size_t got() const { return got_; }

    // Where the next read starts.
    std::uint64_t offset() const { return size_ - left_; }
    // Where the file holds data next, from offset() on: offset() itself in data, at most the
    // scanned size (from where a read tells whether the file ends there). Asks the file system
    // at most once per stretch of data. Never throws.
    std::uint64_t nextData(int fd);
    // Goes on reading at `to`, at most nextData(fd): the bytes passed over are a hole's zeros.
    void skipTo(std::uint64_t to) { left_ = size_ - to; }

  private:
    std::uint64_t size_;
    std::uint64_t left_;
    std::size_t block_;
    std::size_t first_;
    std::size_t got_ = 0;
    // The stretch of data that the file system named last: [dataFrom_, dataTo_).
    std::uint64_t dataFrom_ = 0;
    std::uint64_t dataTo_;
};

// Files compared side by side, each read as far as the others, go on together past a hole
// that all of them have there; a hole in one beside another's data is read, as the zeros it
// holds. `open(f)` gives a file's ScannedBlocks* and descriptor as a pair.
template <class Files, class Open> void skipSharedHole(const Files& files, Open open) {
    const std::uint64_t at = open(*std::begin(files)).first->offset();
    std::uint64_t to = UINT64_MAX;
    for (const auto& f : files) {
        const auto [blocks, fd] = open(f);
        if ((to = std::min(to, blocks->nextData(fd))) <= at)
            return;
    }
    for (const auto& f : files)
        open(f).first->skipTo(to);
}

} // namespace zembra

#pragma once

#include "display.h"
#include "file_table.h"
#include "fs.h"
#include "reading_dirs.h"
#include "scanned_blocks.h"

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace zembra {

// What sorting a file into a class of equal contents found.
struct ContentClass {
    enum class Kind : std::uint8_t {
        Equal,     // `value` names its class: files of one class hold the same bytes
        Elsewhere, // the path no longer leads to the scanned file, unchanged: equals nothing
        Error,     // it could not be opened: `value` is the errno
        Unread,    // a read failed on the way: only a comparison from the start can tell
    };
    Kind kind;
    int value;
};

// Sorts same-size files into classes of equal contents, every class confirmed byte for
// byte, for any number of files: up to `width` files are read side by side, once each.
// More are read one at a time: first their first blocks, split by a seeded 128-bit hash, so
// that files which differ early are told apart after one small read each; small files read
// whole there are sorted by the bytes kept from that read. What still agrees is confirmed
// side by side, or, where too many agree, first split by a hash of each whole file. Errors
// are recorded, not raised: the walk raises them where it needs the file, and a file whose
// read failed part way is left to a comparison from the start. One instance to a thread.
class ContentClasses {
  public:
    // The most files read side by side: beyond, more descriptors buy no fewer reads.
    static constexpr std::size_t kSideBySide = 64;
    static constexpr std::size_t kFirstBlock = 4096;

    // Opens the files through `dirs` when given, at most `width` (at least two) at once.
    explicit ContentClasses(const FileTable& table, const ReadingDirs* dirs = nullptr,
                            std::size_t width = kSideBySide);
    ~ContentClasses();
    ContentClasses(const ContentClasses&) = delete;
    ContentClasses& operator=(const ContentClasses&) = delete;

    // One outcome per entry, in the order given. Class numbers are unique across calls. Keeps
    // the display alive, when given, as it reads.
    std::vector<ContentClass> sort(const std::vector<int>& entries, Display* display);
    // How many files read since the last call had to come from the disk.
    int tookFromDisk() { return std::exchange(tookFromDisk_, 0); }

  private:
    struct Member;
    struct Reader;
    fs::UniqueFd openMember(Member& m);
    void splitByFirstBlock(std::vector<Member*>& members);
    enum class Reach : std::uint8_t { FirstBlock, Whole };
    void hashMember(Member& m, Reach reach);
    void classesOfKept(std::span<Member* const> same);
    void splitByWholeHash(std::vector<Member*> members);
    void splitSideBySide(std::vector<Member*>& members);
    void readNextBlocks(const std::vector<Reader*>& reading);
    ScannedBlocks::Step readNext(ScannedBlocks& read, int fd, char* buf);
    void confirm(std::vector<Member*> members);
    void keepAlive() const {
        if (display_ != nullptr)
            display_->keepAlive();
    }

    const FileTable& table_;
    const ReadingDirs* dirs_;
    std::size_t width_;
    Display* display_ = nullptr;
    std::vector<char> blocks_;
    std::vector<char> hashBuf_;
    std::vector<char> kept_; // small files read whole by their first block, while room lasts
    std::uint64_t seed_;
    int classes_ = 0;
    int tookFromDisk_ = 0;
};

} // namespace zembra

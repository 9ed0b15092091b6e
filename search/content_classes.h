#pragma once

#include "display.h"
#include "file_table.h"

#include <cstdint>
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
// byte, for any number of files: up to kSideBySide files are read side by side, once each;
// more are first split by a seeded 128-bit hash of each file and then confirmed the same
// way, class by class. Errors are recorded, not raised: the walk raises them where it needs
// the file, and a file whose read failed part way is left to a comparison from the start.
// One instance to a thread.
class ContentClasses {
  public:
    static constexpr std::size_t kSideBySide = 64;

    explicit ContentClasses(const FileTable& table);
    ~ContentClasses();
    ContentClasses(const ContentClasses&) = delete;
    ContentClasses& operator=(const ContentClasses&) = delete;

    // One outcome per entry, in the order given. Class numbers are unique across calls. Keeps
    // the display alive, when given, as it reads.
    std::vector<ContentClass> sort(const std::vector<int>& entries, Display* display);

  private:
    struct Member;
    bool openMember(Member& m);
    void splitSideBySide(std::vector<Member*>& members);
    void readNextBlocks(const std::vector<Member*>& reading);
    void confirm(std::vector<Member*> members);
    void hashInto(Member& m);
    void keepAlive() const {
        if (display_ != nullptr)
            display_->keepAlive();
    }

    const FileTable& table_;
    Display* display_ = nullptr;
    std::vector<char> blocks_;
    std::vector<char> hashBuf_;
    std::uint64_t seed_;
    int classes_ = 0;
};

} // namespace zembra

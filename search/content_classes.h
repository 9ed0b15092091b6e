#pragma once

#include "display.h"
#include "file_table.h"
#include "readahead.h"

#include <cstdint>
#include <vector>

namespace zembra {

// What sorting a file into a class of equal contents found.
struct ContentClass {
    enum class Kind : std::uint8_t {
        Equal,     // `value` names its class: files of one class hold the same bytes
        Elsewhere, // the path no longer leads to the scanned file, unchanged: equals nothing
        Error,     // it could not be opened or read: `value` is the errno
    };
    Kind kind;
    int value;
};

// Sorts same-size files into classes of equal contents, every class confirmed byte for
// byte, for any number of files: up to kSideBySide files are read side by side, once each;
// more are first split by a seeded 128-bit hash of each file and then confirmed the same
// way, class by class. Errors are recorded, not raised: the walk raises them where it needs
// the file. Tells the display to keep alive as it reads.
class ContentClasses {
  public:
    static constexpr std::size_t kSideBySide = 64;

    // Files are opened through `files`, which may have opened them ahead.
    ContentClasses(const FileTable& table, Display& display, Readahead& files);
    ~ContentClasses();
    ContentClasses(const ContentClasses&) = delete;
    ContentClasses& operator=(const ContentClasses&) = delete;

    // One outcome per entry, in the order given. Class numbers are unique across calls.
    std::vector<ContentClass> sort(const std::vector<int>& entries);

  private:
    struct Member;
    bool openMember(Member& m);
    void splitSideBySide(std::vector<Member*>& members);
    void confirm(std::vector<Member*> members);
    void hashInto(Member& m);

    const FileTable& table_;
    Display& display_;
    Readahead& files_;
    std::vector<char> blocks_;
    std::vector<char> hashBuf_;
    std::uint64_t seed_;
    int classes_ = 0;
};

} // namespace zembra

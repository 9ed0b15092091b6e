#pragma once

#include "content_classes.h"
#include "display.h"
#include "file_table.h"
#include "readahead.h"

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace zembra {

// Compares file contents for the strict mode. One instance serves one pass over one table.
// Within each run of one name, the entries of one size form a group: a group of two is
// compared block by block as a pair; a larger one is sorted into classes of equal contents
// once (ContentClasses), so every file is read a bounded number of times however large the
// group. Every "equal" is byte equality; an error is raised only when the walk asks about a
// file that could not be read, as a plain pairwise comparison would raise it.
class ContentComparer {
  public:
    ContentComparer(const FileTable& table, Display& display);
    ~ContentComparer();

    // True when both entries have equal sizes and both files hold the same bytes and end at
    // the same offset. A path that no longer leads to the scanned file, unchanged, equals
    // nothing. Throws EInOutError when a file is gone or cannot be opened, read or closed.
    bool CompareFiles(int a, int b);

    // The next entry after `after` (the base, or a candidate already tried) that
    // CompareFiles(base, ·) may find equal or fail on; -1 when there is none. Every entry it
    // passes over would compare unequal without an error.
    int nextCandidate(int base, int after);

  private:
    // Where a candidate stands: its group and its position there.
    struct Place {
        std::uint32_t group;
        std::uint32_t pos;
    };
    // What sorting a group of three or more found.
    struct Sorted {
        std::vector<ContentClass> classes;                 // per position
        std::unordered_map<int, std::vector<int>> ofClass; // positions of each class
        std::vector<int> nextError; // per position: the next position that failed, or -1
    };

    const std::vector<int>& findGroups();
    std::optional<Place> placeOf(int entry) const;
    int member(std::uint32_t group, int pos) const;
    std::uint32_t groupSize(std::uint32_t group) const;
    const Sorted* sorted(std::uint32_t group);
    bool equalContents(int a, int b);
    bool equalBytes(int fa, int fb, std::uint64_t size);

    const FileTable& table_;
    Display& display_;
    std::vector<int> members_;              // the groups' entries, group by group
    std::vector<std::uint32_t> groupStart_; // where each group begins in members_, and the end
    std::vector<int> candidates_;           // every group's entries, in table order
    std::vector<Place> places_;             // per candidate
    std::unordered_map<std::uint32_t, Sorted> sorted_;
    Readahead readahead_;
    ContentClasses classes_;
    std::vector<char> bufA_, bufB_;
};

} // namespace zembra

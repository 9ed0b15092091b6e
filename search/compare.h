#pragma once

#include "file_table.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace zembra {

// Compares file contents for the strict mode. One instance serves one pass over one table.
// Two files are compared block by block with one pair of reused buffers. Where a base has
// several twins (same name, same size) ahead of it, they are read side by side once and
// sorted into classes of equal contents, so that neither a chain of copies nor a crowd of
// versions is read again for every comparison the walk makes.
class ContentComparer {
  public:
    explicit ContentComparer(const FileTable& table);
    ~ContentComparer();

    // True when both entries have equal sizes and both files hold the same bytes and end at
    // the same offset. A path that no longer leads to the scanned file, unchanged, equals
    // nothing. Throws EInOutError when a file is gone or cannot be opened, read or closed.
    bool CompareFiles(int a, int b);

  private:
    bool equalContents(int a, int b);
    bool equalBytes(int fa, int fb, std::uint64_t size);
    std::vector<int> twinsAhead(int base) const;
    void sortOutTwins(const std::vector<int>& twins);

    // Which batch of twins an entry was sorted in, and its class of equal contents there.
    struct Sorted {
        int batch;
        int cls;
    };

    const FileTable& table_;
    std::vector<char> bufA_, bufB_;
    std::unordered_map<int, Sorted> sorted_;
    int batches_ = 0;
    int classes_ = 0;
};

} // namespace zembra

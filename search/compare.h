#pragma once

#include "file_table.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace zembra {

class Digest;

// Compares file contents for the strict mode. One instance serves one pass over one table: the read
// buffers are allocated once, and digests of files already read are kept so that a name
// with many same-size versions costs one read per file rather than one per comparison.
class ContentComparer {
  public:
    explicit ContentComparer(const FileTable& table);
    ~ContentComparer();

    // True when both entries have equal sizes and both files hold the same bytes and end at
    // the same offset. Throws EInOutError when a file cannot be opened, read or closed.
    bool CompareFiles(int a, int b);

  private:
    struct Reading {
        bool equal = true;
        bool bothWhole = false; // both files were read to their end
    };
    Reading equalContents(const std::string& pathA, const std::string& pathB, Digest* da,
                          Digest* db);
    std::uint64_t digestOf(int i);
    bool hasSeveralTwins(int i);

    const FileTable& table_;
    std::vector<char> bufA_, bufB_;
    std::unordered_map<int, std::uint64_t> digests_;
    std::unordered_set<int> differed_;
    // Same-size counts of the name run that the pass is in.
    int runStart_ = -1, runEnd_ = -1;
    std::unordered_map<std::int64_t, int> runSizes_;
};

} // namespace zembra

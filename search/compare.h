#pragma once

#include "file_table.h"

#include <memory>
#include <vector>

namespace zembra {

// Compares file contents for the strict mode. One instance serves a whole pass, so the
// read buffers are allocated once.
class ContentComparer {
  public:
    ContentComparer();
    ~ContentComparer();

    // True when both entries have equal sizes and both files hold the same bytes and end at
    // the same offset. Throws EInOutError when a file cannot be opened, read or closed.
    bool CompareFiles(const FileTable& table, int a, int b);

  private:
    bool equalContents(const std::string& pathA, const std::string& pathB);
    std::vector<char> bufA_, bufB_;
};

} // namespace zembra

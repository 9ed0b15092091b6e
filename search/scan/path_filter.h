#pragma once

// Which files of the table a text names, for a front end that narrows a list of them. A text
// with a wildcard ("*", "?", "[" or "\") is a pattern as --exclude takes it (exclusions.h):
// it names a file when it names the file, or a directory above it below its registered
// directory, as the scan would have left that out. Any other text names the files whose
// full path holds it, ASCII letters in either case; the empty text names every file.

#include "exclusions.h"
#include "file_table.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zembra {

class PathFilter {
  public:
    // The filter of `text`, or what is wrong with it as a pattern.
    static std::optional<Exclusions::Fault> fault(std::string_view text);
    // `text` has no fault. The table must stay as it is while the filter is used.
    PathFilter(const FileTable& table, std::string_view text);

    bool empty() const { return text_.empty(); }
    bool names(const FileRec& r);

  private:
    enum class Below : std::uint8_t { Unknown, Named, NotNamed };

    static bool isPattern(std::string_view text);
    bool namesDir(std::uint32_t d);
    // The path of `d` below its registered directory.
    std::string relativePath(std::uint32_t d) const;

    const FileTable& table_;
    std::string text_;
    bool pattern_ = false;
    Exclusions exclusions_;
    std::vector<Below> dirs_; // per directory, whether the pattern names it or one above it
    std::string path_;
    // Per directory, the patterns in it, once a file there was looked at.
    std::vector<std::optional<Exclusions::InDirectory>> inDirs_;
};

} // namespace zembra

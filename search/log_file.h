#pragma once

// Saving the report as a log file, kept here so that the window makes no file-system calls
// of its own.

#include <string>
#include <string_view>

namespace zembra {

// Writes `bytes` to the file at `path`, created if missing, else truncated in place (it
// keeps its identity, permissions and links). Writes until every byte is written; a
// failing open, write or close throws EInOutError.
void writeWholeFile(const std::string& path, std::string_view bytes);

} // namespace zembra

#pragma once

// Paths as the report, the pane, the log and every message show them. A file name may hold
// any byte but "/" and NUL: a line end in a name would let it forge report lines, and an
// escape sequence would drive the terminal that shows the report. No such byte passes.

#include <string>
#include <string_view>

namespace zembra {

// Appends `path` to `out`: its exact bytes when it holds no control byte (0x00-0x1F, 0x7F);
// otherwise quoted as the shell's $'...' quoting reads it: "$'", then the bytes with "\\"
// for a backslash, "\'" for a quote, \a \b \t \n \v \f \r \e for those controls and \xHH
// (two upper-case hex digits) for the others, then "'". Every path the scan records begins
// with "/", so a quoted one can never be read as a plain one; a path that itself begins
// with "$'" (only a relative fallback could) is quoted too. Two paths never give one text.
void appendVisiblePath(std::string& out, std::string_view path);

std::string visiblePath(std::string_view path);

// Whether the path is shown quoted.
bool needsQuoting(std::string_view path);

} // namespace zembra

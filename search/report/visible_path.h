#pragma once

// Paths as the report, the pane, the log and every message show them. A file name may hold
// any byte but "/" and NUL: a line end in a name would let it forge report lines, and an
// escape sequence would drive the terminal that shows the report. No such control passes:
// neither the C0 controls and DEL nor the C1 controls U+0080-U+009F in UTF-8 (U+009B is CSI
// to some terminals). Every other byte is shown as it is, so every name without controls is
// too, Japanese ones in UTF-8 or Shift-JIS alike: a byte 0x80-0x9F that is no part of a UTF-8
// character (a Shift-JIS name holds many) is not a control to a terminal that reads UTF-8,
// only to one set to take 8-bit controls, which a UTF-8 desktop is not.

#include <string>
#include <string_view>

namespace zembra {

// Appends `path` to `out`: its exact bytes when it holds no control (see above); otherwise
// quoted as the shell's $'...' quoting reads it: "$'", then the bytes with "\\" for a
// backslash, "\'" for a quote, \a \b \t \n \v \f \r \e for those controls and \xHH (two
// upper-case hex digits) for every byte of the others (U+009B is \xC2\x9B), then "'". Every
// path the scan records begins with "/", so a quoted one can never be read as a plain one; a
// path that itself begins with "$'" (only a relative fallback could) is quoted too. Two paths
// never give one text.
void appendVisiblePath(std::string& out, std::string_view path);

std::string visiblePath(std::string_view path);

// Whether the path is shown quoted.
bool needsQuoting(std::string_view path);

} // namespace zembra

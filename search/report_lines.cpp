/*
 * Words the report's lines for a pair of equal files and for a deleted one, with both kinds taking
 * their paths from appendEntryPath, so that quoting is decided in one place.
 */
#include "report_lines.h"

#include "visible_path.h"

namespace zembra {

void appendEntryPath(std::string& out, const FileTable& table, const FileRec& r) {
    // Built in place, and quoted only in the rare case that needs it.
    const std::size_t start = out.size();
    table.appendFullPath(out, r);
    if (!needsQuoting(std::string_view(out).substr(start)))
        return;
    // Copied out first, because the resize drops these bytes from `out` before they are appended
    // again in quoted form.
    const std::string path = out.substr(start);
    out.resize(start);
    appendVisiblePath(out, path);
}

std::string pairLine(const FileTable& table, const FileRec& a, const FileRec& b) {
    std::string line = "「";
    appendEntryPath(line, table, a);
    line += "」と「";
    appendEntryPath(line, table, b);
    line += "」が同じです";
    return line;
}

std::string deletionLine(const FileTable& table, const FileRec& r) {
    std::string line = "「";
    appendEntryPath(line, table, r);
    line += "」を消去しました";
    return line;
}

} // namespace zembra

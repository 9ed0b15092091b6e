#include "report_lines.h"

namespace zembra {

std::string pairLine(const FileTable& table, const FileRec& a, const FileRec& b) {
    std::string line = "「";
    table.appendFullPath(line, a);
    line += "」と「";
    table.appendFullPath(line, b);
    line += "」が同じです";
    return line;
}

std::string deletionLine(const FileTable& table, const FileRec& r) {
    std::string line = "「";
    table.appendFullPath(line, r);
    line += "」を消去しました";
    return line;
}

} // namespace zembra

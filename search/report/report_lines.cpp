/*
 * Words the report's lines about table entries and loose paths. Entries go through
 * appendEntryPath, which writes the path straight into the line and redoes it only if it needs
 * quoting; paths that come as text go to appendVisiblePath directly. The two lineAbout helpers
 * carry the shared shape, the longer one building on the shorter.
 */
#include "report_lines.h"

#include "visible_path.h"

namespace zembra {

void appendEntryPath(std::string& out, const FileTable& table, const FileRec& r) {
    // Built in place, and quoted only in the rare case that needs it.
    const std::size_t start = out.size();
    // Only the part from `start` on is tested, so what the line already holds neither triggers
    // quoting nor gets quoted.
    table.appendFullPath(out, r);
    if (!needsQuoting(std::string_view(out).substr(start)))
        return;
    // A copy, since `out` is cut back and written again while the path is being read.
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

namespace {

// 「A」 then `tail`
std::string lineAbout(const FileTable& table, const FileRec& r, std::string_view tail) {
    // The closing bracket is not added here: `tail` has to begin with it, as `middle` and the
    // second tail do below.
    std::string line = "「";
    appendEntryPath(line, table, r);
    line += tail;
    return line;
}

// 「A」, `middle`, 「B」 then `tail`
std::string lineAbout(const FileTable& table, const FileRec& a, std::string_view middle,
                      const FileRec& b, std::string_view tail) {
    // `middle` closes A's bracket and opens B's.
    std::string line = lineAbout(table, a, middle);
    appendEntryPath(line, table, b);
    line += tail;
    return line;
}

} // namespace

std::string entryLine(const FileTable& table, const FileRec& r, const LineWords& words,
                      const FileRec& kept) {
    // `kept` is not read in this case.
    if (words.afterKept.empty())
        return lineAbout(table, r, words.afterDropped);
    return lineAbout(table, r, words.afterDropped, kept, words.afterKept);
}

std::string stayedLine(const FileTable& table, const FileRec& r, std::string_view reason) {
    std::string line = lineAbout(table, r, "」を残しました: ");
    line += reason;
    return line;
}

std::string putBackLine(const FileTable& table, const FileRec& r, std::string_view stayedAt) {
    if (stayedAt.empty())
        return lineAbout(table, r, "」を元に戻しました");
    std::string line = lineAbout(table, r, "」は「");
    appendVisiblePath(line, stayedAt);
    line += "」に残っています";
    return line;
}

std::string leftoverLine(std::string_view path) {
    std::string line = "「";
    appendVisiblePath(line, path);
    line += "」は中断された実行が残した一時ファイルです";
    return line;
}

} // namespace zembra

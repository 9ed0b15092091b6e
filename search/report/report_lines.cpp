#include "report_lines.h"

#include "visible_path.h"

namespace zembra {

void appendEntryPath(std::string& out, const FileTable& table, const FileRec& r) {
    // Built in place, and quoted only in the rare case that needs it.
    const std::size_t start = out.size();
    table.appendFullPath(out, r);
    if (!needsQuoting(std::string_view(out).substr(start)))
        return;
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

namespace {

// 「A」 then `tail`
std::string lineAbout(const FileTable& table, const FileRec& r, std::string_view tail) {
    std::string line = "「";
    appendEntryPath(line, table, r);
    line += tail;
    return line;
}

// 「A」, `middle`, 「B」 then `tail`
std::string lineAbout(const FileTable& table, const FileRec& a, std::string_view middle,
                      const FileRec& b, std::string_view tail) {
    std::string line = lineAbout(table, a, middle);
    appendEntryPath(line, table, b);
    line += tail;
    return line;
}

} // namespace

std::string trashLine(const FileTable& table, const FileRec& r) {
    return lineAbout(table, r, "」をごみ箱へ移しました");
}

std::string linkLine(const FileTable& table, const FileRec& r, const FileRec& kept) {
    return lineAbout(table, r, "」を「", kept, "」へのリンクにしました");
}

std::string sharedLine(const FileTable& table, const FileRec& r, const FileRec& kept) {
    return lineAbout(table, r, "」の領域を「", kept, "」と共有しました");
}

std::string dryRunLine(const FileTable& table, const FileRec& r) {
    return lineAbout(table, r, "」を消去します");
}

std::string stayedLine(const FileTable& table, const FileRec& r, std::string_view reason) {
    std::string line = lineAbout(table, r, "」を残しました: ");
    line += reason;
    return line;
}

std::string removalLine(RemovalAction action, const FileTable& table, const FileRec& r,
                        const FileRec& kept) {
    switch (action) {
    case RemovalAction::Delete:
        return deletionLine(table, r);
    case RemovalAction::Trash:
        return trashLine(table, r);
    case RemovalAction::HardLink:
        return linkLine(table, r, kept);
    case RemovalAction::ShareExtents:
        return sharedLine(table, r, kept);
    case RemovalAction::DryRun:
        break;
    }
    return dryRunLine(table, r);
}

std::string stepLine(const FileTable& table, const RemovalStep& step) {
    return removalLine(step.way, table, table[step.drop], table[step.keep]);
}

std::string plannedStepLine(const FileTable& table, const RemovalStep& step) {
    const FileRec& r = table[step.drop];
    switch (step.way) {
    case RemovalAction::Trash:
        return lineAbout(table, r, "」をごみ箱へ移します");
    case RemovalAction::HardLink:
        return lineAbout(table, r, "」を「", table[step.keep], "」へのリンクにします");
    case RemovalAction::ShareExtents:
        return lineAbout(table, r, "」の領域を「", table[step.keep], "」と共有します");
    case RemovalAction::Delete:
    case RemovalAction::DryRun:
        break;
    }
    return dryRunLine(table, r);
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

#pragma once

#include "file_table.h"
#include "removal.h"

#include <string>
#include <string_view>

namespace zembra {

// An entry's full path as report lines show it (see visiblePath).
void appendEntryPath(std::string& out, const FileTable& table, const FileRec& r);

// 「A」と「B」が同じです
std::string pairLine(const FileTable& table, const FileRec& a, const FileRec& b);
// 「A」を消去しました
std::string deletionLine(const FileTable& table, const FileRec& r);
// 「A」をごみ箱へ移しました
std::string trashLine(const FileTable& table, const FileRec& r);
// 「A」を「B」へのリンクにしました, B the kept copy linked to
std::string linkLine(const FileTable& table, const FileRec& r, const FileRec& kept);
// 「A」の領域を「B」と共有しました, B the kept copy whose extents it shares
std::string sharedLine(const FileTable& table, const FileRec& r, const FileRec& kept);
// 「A」を消去します: what a dry run says of a file that a real run would remove
std::string dryRunLine(const FileTable& table, const FileRec& r);
// 「A」を残しました: `reason`, for standard error: a planned removal that did not happen
std::string stayedLine(const FileTable& table, const FileRec& r, std::string_view reason);

// The line that records `action` on the dropped entry `r`, `kept` the kept copy it used.
std::string removalLine(RemovalAction action, const FileTable& table, const FileRec& r,
                        const FileRec& kept);
// The line of a step carried out.
std::string stepLine(const FileTable& table, const RemovalStep& step);
// What a dry run says of a step: the step's line in the future tense, 「A」を消去します,
// 「A」をごみ箱へ移します, 「A」を「B」へのリンクにします, 「A」の領域を「B」と共有します.
std::string plannedStepLine(const FileTable& table, const RemovalStep& step);

// The line that corrects a removal's line once its step was taken back: 「A」を元に戻しました
// when the file has its name again, else 「A」は「T」に残っています, T where it stayed.
std::string putBackLine(const FileTable& table, const FileRec& r, std::string_view stayedAt);
// 「T」は中断された実行が残した一時ファイルです: a temporary name that a run that ended
// midway left (temporary_name.h), for standard error and the message after the run.
std::string leftoverLine(std::string_view path);

} // namespace zembra

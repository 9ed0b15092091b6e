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
// The words of a line about a dropped entry A and its kept copy B: 「A」 then `afterDropped`,
// then, where `afterKept` is not empty, 「B」 then `afterKept`. A way of removing has one for
// its line and one for a dry run's (removal_ways.h).
struct LineWords {
    std::string_view afterDropped;
    std::string_view afterKept = {};
};
std::string entryLine(const FileTable& table, const FileRec& r, const LineWords& words,
                      const FileRec& kept);

// 「A」を残しました: `reason`, for standard error: a planned removal that did not happen
std::string stayedLine(const FileTable& table, const FileRec& r, std::string_view reason);

// The line that corrects a removal's line once its step was taken back: 「A」を元に戻しました
// when the file has its name again, else 「A」は「T」に残っています, T where it stayed.
std::string putBackLine(const FileTable& table, const FileRec& r, std::string_view stayedAt);
// 「T」は中断された実行が残した一時ファイルです: a temporary name that a run that ended
// midway left (temporary_name.h), for standard error and the message after the run.
std::string leftoverLine(std::string_view path);

} // namespace zembra

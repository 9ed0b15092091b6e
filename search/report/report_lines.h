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

} // namespace zembra

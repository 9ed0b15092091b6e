#pragma once

#include "file_table.h"

#include <string>

namespace zembra {

// An entry's full path as report lines show it (see visiblePath).
void appendEntryPath(std::string& out, const FileTable& table, const FileRec& r);

// 「A」と「B」が同じです
std::string pairLine(const FileTable& table, const FileRec& a, const FileRec& b);
// 「A」を消去しました
std::string deletionLine(const FileTable& table, const FileRec& r);

} // namespace zembra

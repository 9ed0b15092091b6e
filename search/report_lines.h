#pragma once

#include "file_table.h"

#include <string>

namespace zembra {

// 「A」と「B」が同じです
std::string pairLine(const FileTable& table, const FileRec& a, const FileRec& b);
// 「A」を消去しました
std::string deletionLine(const FileTable& table, const FileRec& r);

} // namespace zembra

/*
 * Keeps the registered directories packed in slots 0 to DirCount - 1, so the count alone tells
 * used slots from free ones.
 */
#include "search_set.h"

namespace zembra {

SearchSet::AddResult SearchSet::add(std::string_view path, bool del, bool sub) {
    if (path.empty())
        return AddResult::EmptyPath;
    if (DirCount == kMaxDirs)
        return AddResult::SetFull;
    DirList[DirCount] = std::string(path);
    DelList[DirCount] = del;
    SubList[DirCount] = sub;
    ++DirCount;
    return AddResult::Added;
}

void SearchSet::remove(int index) {
    if (index < 0 || index >= DirCount)
        return;
    // Removing index 0 of three moves slot 1 to 0, then 2 to 1; ascending order keeps each source
    // intact until it is moved.
    for (int k = index + 1; k < DirCount; ++k) {
        DirList[k - 1] = std::move(DirList[k]);
        DelList[k - 1] = DelList[k];
        SubList[k - 1] = SubList[k];
    }
    --DirCount;
}

std::string SearchSet::listLine(int k) const {
    std::string line;
    line.reserve(8 + DirList[k].size());
    line += DelList[k] ? "Del " : "    ";
    line += SubList[k] ? "Sub " : "    ";
    line += DirList[k];
    return line;
}

} // namespace zembra

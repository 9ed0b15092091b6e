#include "run.h"

#include "scan.h"

namespace zembra {

PassSummary runSearch(const SearchSet& set, FileTable& table, CheckMode mode, std::string_view base,
                      Display& display) {
    // Every run starts afresh, so a second Start rescans instead of mixing two runs.
    table.clear();
    const int slots = set.DirCount;
    for (int i = 0; i < slots; ++i)
        ScanDir(table, base, set.DirList[i], set.DelList[i], set.SubList[i], display);
    display.setCaption(kAppTitle);
    table.order();
    return CheckDup(table, mode, display);
}

} // namespace zembra

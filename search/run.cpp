#include "run.h"

#include "io_error.h"
#include "order.h"
#include "scan.h"
#include "trash_dirs.h"

#include <cerrno>
#include <new>
#include <optional>

namespace zembra {

PassSummary runSearch(const SearchSet& set, FileTable& table, const RunOptions& options,
                      std::string_view base, Display& display) {
    try {
        // Every run starts afresh, so a second Start rescans instead of mixing two runs.
        table.clear();
        std::optional<fs::TrashDirRecognizer> trashDirs;
        if (options.removal == RemovalAction::Trash)
            trashDirs.emplace();
        const int slots = set.DirCount;
        for (int i = 0; i < slots; ++i)
            ScanDir(table, base, set.DirList[i], set.DelList[i], set.SubList[i], display,
                    trashDirs ? &*trashDirs : nullptr);
        display.scanEnded();
        orderTable(table, groupingFor(options.mode), display);
        return CheckDup(table, options, display);
    } catch (const std::bad_alloc&) {
        // Out of memory ends the run like an I/O error. The table goes first, so that the
        // front end has memory again to say so.
        table.release();
        throw EInOutError(ENOMEM);
    }
}

} // namespace zembra

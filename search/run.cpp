#include "run.h"

#include "check_modes.h"
#include "io_error.h"
#include "order.h"
#include "scan.h"
#include "slots_in_trash.h"
#include "stop.h"
#include "trash_dirs.h"

#include <cerrno>
#include <new>
#include <optional>
#include <system_error>

namespace zembra {

namespace {

// The errno that a failure of another kind is told as: a system call's own, else EIO.
int errnoOf(const std::exception& e) {
    if (const auto* s = dynamic_cast<const std::system_error*>(&e))
        if ((s->code().category() == std::generic_category() ||
             s->code().category() == std::system_category()) &&
            s->code().value() != 0)
            return s->code().value();
    return EIO;
}

// Runs one phase of a run. Out of memory ends it like an I/O error, `release` first giving
// back what the run holds so that the front end has memory again to say so; any other
// failure (a random source that cannot be read, a system call of the standard library, a
// fault of the program) ends it like an I/O error too, before anything more is removed,
// instead of taking the process down.
template <class Phase, class Release> auto guarded(Phase&& phase, Release&& release) {
    try {
        return phase();
    } catch (const RunStopped&) {
        throw;
    } catch (const EInOutError&) {
        throw;
    } catch (const std::bad_alloc&) {
        release();
        throw EInOutError(ENOMEM);
    } catch (const std::exception& e) {
        throw EInOutError(errnoOf(e));
    }
}

} // namespace

SearchResult runSearch(const SearchSet& set, FileTable& table, const RunOptions& options,
                       std::string_view base, Display& display) {
    return guarded(
        [&] {
            // Every run starts afresh, so a second Start rescans instead of mixing two runs.
            table.clear([&display] { display.keepAlive(); });
            // What lies in a trash is on its way out, and may be the only copy left: no run
            // keeps it, removes it or scans a registered directory in a trash. The front ends
            // ask first (firstSlotInTrash) and say so their way; a caller that did not is
            // refused here.
            const fs::TrashDirRecognizer trashDirs;
            if (const auto inTrash = firstSlotInTrash(set, base, trashDirs))
                throw EInOutError(EACCES, inTrash->path);
            display.stageBegins(Stage::Scan);
            const int slots = set.DirCount;
            for (int i = 0; i < slots; ++i)
                ScanDir(table, {.base = base,
                                .slot = {set.DirList[i], set.DelList[i], set.SubList[i]},
                                .exclusions = &set.exclusions,
                                .trash = &trashDirs,
                                .display = display});
            display.scanEnded();
            display.stageBegins(Stage::Order);
            orderTable(table, groupingFor(options.mode), display);
            return findDuplicates(table, options.mode, display);
        },
        [&table] { table.release(); });
}

RemovalSummary carryOut(const FileTable& table, const RemovalPlan& plan, const RunOptions& options,
                        Display& display) {
    return guarded([&] { return carryOutRemovals(table, plan, options, display); }, [] {});
}

PassSummary searchAndRemove(const SearchSet& set, FileTable& table, const RunOptions& options,
                            std::string_view base, Display& display) {
    const SearchResult found = runSearch(set, table, options, base, display);
    const RemovalSummary removals = carryOut(table, found.plan, options, display);
    return {found.pairs.size(), removals.removed, removals.skipped};
}

} // namespace zembra

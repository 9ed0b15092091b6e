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

// The stages of a search, each as the pipeline names it.

// Every run starts afresh, so a second Start rescans instead of mixing two runs.
void scanAll(const SearchSet& set, FileTable& table, std::string_view base, Display& display) {
    table.clear([&display] { display.keepAlive(); });
    // What lies in a trash is on its way out, and may be the only copy left: no run keeps
    // it, removes it or scans a registered directory in a trash. The front ends ask first
    // (firstSlotInTrash) and say so their way; a caller that did not is refused here.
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
}

// Entries of one key next to each other, in the key's order.
void order(FileTable& table, const ComparisonMode& mode, Display& display) {
    display.stageBegins(Stage::Order);
    orderTable(table, mode.grouping(), display);
}

// Each run of one key compared (ahead of the walk, where the mode compares contents), then
// walked for its pairs, each reported at once. The report of what was found is on record
// before anything is planned, or removed.
std::vector<Pair> walkPairs(FileTable& table, const ComparisonMode& mode, Display& display) {
    std::vector<Pair> pairs = findPairs(table, mode, display);
    display.commitLines();
    throwIfStopped(display);
    return pairs;
}

RemovalPlan plan(const FileTable& table, const std::vector<Pair>& pairs, const ComparisonMode& mode,
                 Display& display) {
    display.stageBegins(Stage::Plan);
    return planRemovals(table, pairs, mode, display);
}

} // namespace

SearchResult runSearch(const SearchSet& set, FileTable& table, const RunOptions& options,
                       std::string_view base, Display& display) {
    return guarded(
        [&] {
            const ComparisonMode& mode = comparisonMode(options.mode);
            scanAll(set, table, base, display);
            order(table, mode, display);
            SearchResult found;
            found.pairs = walkPairs(table, mode, display);
            found.plan = plan(table, found.pairs, mode, display);
            return found;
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

/*
 * Maps a removal action to the function that carries it out and to the words that report it. A
 * constant table ties the two together: thin adapters unpack StepFiles into the arguments of the
 * step functions, and the lookups hand out rows by action or by name. The line builders pick their
 * wording from the same rows, so a real run and a dry run differ only in the words chosen.
 */
#include "removal_ways.h"

#include "enum_rows.h"
#include "link_grants.h"

#include <array>

namespace zembra {

namespace {

Step deleteStep(StepFiles& f) {
    return moveAside(f.victim, f.path, f.own, f.firstTemporaryName);
}
Step trashStep(StepFiles& f) {
    // The trash pointer is dereferenced unchecked here and in trashFirst, so it must be set for
    // the row with needsTrash.
    return moveToTrash(f.victim, *f.trash, f.path, f.own);
}
Step linkStep(StepFiles& f) {
    return swapInLink(f.victim, f.path, f.kept, f.own);
}
Step shareStep(StepFiles& f) {
    return shareExtents(f.victim, f.kept, f.own);
}

std::optional<RemovalSkip> trashFirst(StepFiles& f) {
    if (f.trash->wouldTake(f.victim.dir.get()))
        return std::nullopt;
    return RemovalSkip{RemovalSkip::Reason::NoTrash};
}
// An early answer only: swapInLink asks the same again before the swap and once more after it,
// since grants may change in between.
std::optional<RemovalSkip> linkFirst(StepFiles& f) {
    return linkWouldChangeGrants(f.victim, f.kept);
}

// At each enumerator's index.
constexpr std::array<RemovalWay, kRemovalWayCount> kWays{{
    {.action = RemovalAction::Delete,
     .name = "delete",
     .option = "",
     .record = "removed",
     .plannedRecord = "would-remove",
     .needsComparedContents = false,
     .needsTrash = false,
     .done = {"」を消去しました"},
     .planned = {"」を消去します"},
     .take = deleteStep},
    {.action = RemovalAction::Trash,
     .name = "trash",
     .option = "--trash",
     .record = "trashed",
     .plannedRecord = "would-trash",
     .needsComparedContents = false,
     .needsTrash = true,
     .done = {"」をごみ箱へ移しました"},
     .planned = {"」をごみ箱へ移します"},
     .take = trashStep,
     .askFirst = trashFirst},
    {.action = RemovalAction::HardLink,
     .name = "link",
     .option = "--link",
     .record = "linked",
     .plannedRecord = "would-link",
     .needsComparedContents = true,
     .needsTrash = false,
     .done = {"」を「", "」へのリンクにしました"},
     .planned = {"」を「", "」へのリンクにします"},
     .take = linkStep,
     .askFirst = linkFirst},
    {.action = RemovalAction::ShareExtents,
     .name = "reflink",
     .option = "--reflink",
     .record = "shared",
     .plannedRecord = "would-share",
     .needsComparedContents = true,
     .needsTrash = false,
     .done = {"」の領域を「", "」と共有しました"},
     .planned = {"」の領域を「", "」と共有します"},
     .take = shareStep},
}};
static_assert(rowsInEnumeratorOrder<&RemovalWay::action>(kWays),
              "every way has its row, at its enumerator's index");

} // namespace

std::span<const RemovalWay> removalWays() {
    return kWays;
}

const RemovalWay& removalWay(RemovalAction action) {
    return rowOf(kWays, action, "the table of ways to remove");
}

// Matches the bare name exactly: "link" finds the HardLink row, "--link" gives nullptr.
const RemovalWay* removalWayNamed(std::string_view name) {
    for (const RemovalWay& w : kWays)
        if (w.name == name)
            return &w;
    return nullptr;
}

// The kept entry is passed for every way, but only two-part words, as for links, have a place for
// its name.
std::string stepLine(const FileTable& table, const RemovalStep& step) {
    return entryLine(table, table[step.drop], removalWay(step.way).done, table[step.keep]);
}

std::string plannedStepLine(const FileTable& table, const RemovalStep& step) {
    return entryLine(table, table[step.drop], removalWay(step.way).planned, table[step.keep]);
}

} // namespace zembra

/*
 * Keeps a table with the window's words for each way of removing, looked up by enumerator, and
 * apart from it the list of ways that get a button in the plan dialog.
 */
#include "removal_way_texts.h"

#include "enum_rows.h"

#include <array>

namespace zembra::window {

namespace {

// At each enumerator's index.
constexpr std::array<RemovalWayTexts, kRemovalWayCount> kTexts{{
    {.action = RemovalAction::Delete, .button = "完全に消去(&D)", .doneCount = "消去した"},
    {.action = RemovalAction::Trash, .button = "ごみ箱へ移す(&T)", .doneCount = "ごみ箱へ移した"},
    {.action = RemovalAction::HardLink,
     .button = "リンクに置き換える(&L)",
     .doneCount = "リンクにした"},
    {.action = RemovalAction::ShareExtents, .button = "", .doneCount = "領域を共有した"},
}};
static_assert(rowsInEnumeratorOrder<&RemovalWayTexts::action>(kTexts),
              "every way has the window's texts, at its enumerator's index");

// ShareExtents is not offered here, so its empty button text in the table is not shown through
// this list.
constexpr RemovalAction kPlanDialogWays[] = {RemovalAction::Trash, RemovalAction::Delete,
                                             RemovalAction::HardLink};

} // namespace

// The reference is to a constant table, so it stays good for the life of the program.
const RemovalWayTexts& removalWayTexts(RemovalAction way) {
    return rowOf(kTexts, way, "the window's texts of the ways to remove");
}

std::span<const RemovalAction> planDialogWays() {
    return kPlanDialogWays;
}

} // namespace zembra::window

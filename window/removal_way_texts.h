#pragma once

// What the window calls each way of removing: its button in the plan dialog and how the count
// of files it removed is told after the run. The engine's row of a way (removal_ways.h) holds
// what the way does; these are the window's words for it.

#include "removal.h"

#include <span>
#include <string_view>

namespace zembra::window {

struct RemovalWayTexts {
    RemovalAction action;
    // Its button in the plan dialog, with its mnemonic, where the dialog offers the way.
    std::string_view button;
    std::string_view doneCount;
};

const RemovalWayTexts& removalWayTexts(RemovalAction way);

// The ways the plan dialog offers, in the order of its buttons, its default first.
std::span<const RemovalAction> planDialogWays();

} // namespace zembra::window

#pragma once

#include "pair_walk.h"
#include "removal.h"

namespace zembra {

// How a run compares and what it does with the files it drops. A mode alone is a run as
// the window has always made it: delete what the plan drops.
struct RunOptions {
    RunOptions(CheckMode m = CheckMode::Name, RemovalAction r = RemovalAction::Delete)
        : mode(m), removal(r) {}
    CheckMode mode;
    RemovalAction removal;
};

} // namespace zembra

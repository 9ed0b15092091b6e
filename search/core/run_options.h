#pragma once

#include "removal.h"

#include <cstddef>

namespace zembra {

// 0: file name only; 1: name and last-write time; 2: name, size and contents; then size and
// contents whatever the names. What each means is its row in match/check_modes.*.
enum class CheckMode { Name = 0, Date = 1, Strict = 2, Content = 3 };
// One past the last mode: the number of rows of the modes' table, which does not build
// without a row for each.
inline constexpr std::size_t kCheckModeCount = 4;

// How a run compares and what it does with the files it drops. A mode alone is a run as
// the window has always made it: delete what the plan drops. A dry run changes nothing: it
// says what the way `removal` would do to each file.
struct RunOptions {
    RunOptions(CheckMode m = CheckMode::Name, RemovalAction r = RemovalAction::Delete,
               bool dry = false)
        : mode(m), removal(r), dryRun(dry) {}
    CheckMode mode;
    RemovalAction removal;
    bool dryRun;
};

} // namespace zembra

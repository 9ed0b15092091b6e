#pragma once

// The names zembra-run's command line gives the modes and the ways of removing, read both ways
// from their rows (check_modes.h, removal_ways.h); the reports for scripts name them alike.

#include "check_modes.h"
#include "removal.h"
#include "removal_ways.h"
#include "run_options.h"

#include <optional>
#include <string_view>
#include <utility>

namespace zembra::tools {

// The options that choose another way to remove than deletion, or a dry run of a way: each
// way's own option, and --dry-run or --dry-run=NAME, NAME as the way's row names it.
struct Removal {
    RemovalAction way;
    bool dryRun;
};
inline constexpr std::string_view kDryRun = "--dry-run";
inline constexpr std::string_view kDryRunOf = "--dry-run=";

inline std::optional<CheckMode> modeNamed(std::string_view name) {
    if (const ComparisonMode* mode = comparisonModeNamed(name))
        return mode->mode;
    return std::nullopt;
}

inline std::string_view modeName(CheckMode mode) {
    return comparisonMode(mode).name;
}

// The option and what it asks for. The view is the argument's own, which lives as long as the
// program.
inline std::optional<std::pair<std::string_view, Removal>> removalOption(std::string_view option) {
    if (option == kDryRun)
        return std::pair{option, Removal{RemovalAction::Delete, true}};
    if (option.starts_with(kDryRunOf)) {
        if (const RemovalWay* way = removalWayNamed(option.substr(kDryRunOf.size())))
            return std::pair{option, Removal{way->action, true}};
        return std::nullopt;
    }
    for (const RemovalWay& way : removalWays())
        if (!way.option.empty() && way.option == option)
            return std::pair{option, Removal{way.action, false}};
    return std::nullopt;
}

// A way of removing as --dry-run=WAY names it: delete, trash, link or reflink.
inline std::string_view wayName(RemovalAction way) {
    return removalWay(way).name;
}

} // namespace zembra::tools

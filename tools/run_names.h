#pragma once

// The names zembra-run's command line gives the modes and the ways of removing, read both ways;
// the reports for scripts name them alike.

#include "removal.h"
#include "run_options.h"

#include <optional>
#include <string_view>
#include <utility>

namespace zembra::tools {

inline constexpr std::pair<std::string_view, CheckMode> kModeNames[] = {
    {"name", CheckMode::Name},
    {"date", CheckMode::Date},
    {"strict", CheckMode::Strict},
    {"content", CheckMode::Content},
};

// The options that choose another way to remove than deletion.
inline constexpr std::pair<std::string_view, RemovalAction> kRemovalOptions[] = {
    {"--trash", RemovalAction::Trash},
    {"--dry-run", RemovalAction::DryRun},
    {"--link", RemovalAction::HardLink},
    {"--reflink", RemovalAction::ShareExtents},
};

inline std::optional<CheckMode> modeNamed(std::string_view name) {
    for (const auto& [n, mode] : kModeNames)
        if (n == name)
            return mode;
    return std::nullopt;
}

inline std::string_view modeName(CheckMode mode) {
    for (const auto& [n, m] : kModeNames)
        if (m == mode)
            return n;
    return {};
}

// The option of a way of removing; deletion, the default, is --del's.
inline std::string_view removalName(RemovalAction action) {
    for (const auto& [name, a] : kRemovalOptions)
        if (a == action)
            return name;
    return "--del";
}

inline std::optional<RemovalAction> removalOption(std::string_view option) {
    for (const auto& [name, a] : kRemovalOptions)
        if (name == option)
            return a;
    return std::nullopt;
}

} // namespace zembra::tools

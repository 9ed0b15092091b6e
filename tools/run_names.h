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

// The options that choose another way to remove than deletion, or a dry run of a way.
struct Removal {
    RemovalAction way;
    bool dryRun;
};
inline constexpr std::string_view kDryRunOf = "--dry-run=";
inline constexpr std::pair<std::string_view, Removal> kRemovalOptions[] = {
    {"--trash", {RemovalAction::Trash, false}},
    {"--dry-run", {RemovalAction::Delete, true}},
    {"--link", {RemovalAction::HardLink, false}},
    {"--reflink", {RemovalAction::ShareExtents, false}},
    {"--dry-run=delete", {RemovalAction::Delete, true}},
    {"--dry-run=trash", {RemovalAction::Trash, true}},
    {"--dry-run=link", {RemovalAction::HardLink, true}},
    {"--dry-run=reflink", {RemovalAction::ShareExtents, true}},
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

// The option as the table spells it, so that it outlives the argument.
inline std::optional<std::pair<std::string_view, Removal>> removalOption(std::string_view option) {
    for (const auto& entry : kRemovalOptions)
        if (entry.first == option)
            return entry;
    return std::nullopt;
}

// A way of removing as --dry-run=WAY names it: delete, trash, link or reflink.
inline std::string_view wayName(RemovalAction way) {
    for (const auto& [option, removal] : kRemovalOptions)
        if (option.starts_with(kDryRunOf) && removal.way == way)
            return option.substr(kDryRunOf.size());
    return {};
}

} // namespace zembra::tools

/*
 * Holds the table of comparison modes and looks rows up by enumerator or by name; callers get
 * references or pointers into it, valid for the whole run.
 */
#include "check_modes.h"

namespace zembra {

namespace {

using Beyond = ComparisonMode::Beyond;

constexpr ComparisonMode kModes[] = {
    {.mode = CheckMode::Name,
     .name = "name",
     .grouping = byName,
     .beyond = Beyond::Nothing,
     .onFromPartner = true},
    {.mode = CheckMode::Date,
     .name = "date",
     .grouping = byName,
     .beyond = Beyond::LastWriteTime,
     .onFromPartner = false},
    {.mode = CheckMode::Strict,
     .name = "strict",
     .grouping = byName,
     .beyond = Beyond::EveryByte,
     .onFromPartner = false},
    {.mode = CheckMode::Content,
     .name = "content",
     .grouping = bySize,
     .beyond = Beyond::EveryByte,
     .onFromPartner = false},
};

} // namespace

std::span<const ComparisonMode> comparisonModes() {
    return kModes;
}

const ComparisonMode& comparisonMode(CheckMode mode) {
    for (const ComparisonMode& m : kModes)
        if (m.mode == mode)
            return m;
    // A mode without a row is treated as the first one, name, so the order of kModes matters.
    return kModes[0];
}

// The match is exact and case-sensitive: "Date" gives nullptr.
const ComparisonMode* comparisonModeNamed(std::string_view name) {
    for (const ComparisonMode& m : kModes)
        if (m.name == name)
            return &m;
    return nullptr;
}

} // namespace zembra

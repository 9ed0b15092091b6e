/*
 * Holds the constant table of check modes and finds its rows by enumerator or by name. The rows
 * are static, so the references, pointers and spans handed out stay valid for the whole run.
 */
#include "check_modes.h"

#include "enum_rows.h"

#include <array>

namespace zembra {

namespace {

using Beyond = ComparisonMode::Beyond;

// At each enumerator's index.
constexpr std::array<ComparisonMode, kCheckModeCount> kModes{{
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
}};
// Lookup by enumerator relies on this order: with the date and strict rows swapped, the build
// stops here.
static_assert(rowsInEnumeratorOrder<&ComparisonMode::mode>(kModes),
              "every check mode has its row, at its enumerator's index");

} // namespace

std::span<const ComparisonMode> comparisonModes() {
    return kModes;
}

const ComparisonMode& comparisonMode(CheckMode mode) {
    return rowOf(kModes, mode, "the table of check modes");
}

// The match is exact and case-sensitive: "date" finds its row, "Date" and an empty name give
// nullptr.
const ComparisonMode* comparisonModeNamed(std::string_view name) {
    for (const ComparisonMode& m : kModes)
        if (m.name == name)
            return &m;
    return nullptr;
}

} // namespace zembra

#pragma once

// The ways of telling two files the same, one row each: everything that tells one mode from
// another. A new mode is an enumerator of CheckMode and a row here (with, where no grouping
// fits, a grouping of its own in grouping.*); the ordering, the pair walk, the plan,
// zembra-run's --mode and the reports for scripts read the rest from its row.

#include "grouping.h"
#include "run_options.h"

#include <span>
#include <string_view>

namespace zembra {

struct ComparisonMode {
    // What two entries of one key must share besides the key to be a pair.
    enum class Beyond : std::uint8_t { Nothing, LastWriteTime, EveryByte };

    CheckMode mode;
    // zembra-run's --mode NAME, and the mode as the reports for scripts name it.
    std::string_view name;
    // The key whose entries the mode compares with each other.
    const Grouping& (*grouping)();
    Beyond beyond;
    // The walk goes on from a pair's partner, as the name mode always has, rather than taking
    // every entry as a base.
    bool onFromPartner;

    // Whether the mode's pairs are files known equal byte for byte.
    constexpr bool comparesContents() const { return beyond == Beyond::EveryByte; }
};

std::span<const ComparisonMode> comparisonModes();
const ComparisonMode& comparisonMode(CheckMode mode);
// The mode named `name` (name, date, strict, content), or nullptr.
const ComparisonMode* comparisonModeNamed(std::string_view name);

// The entries a mode compares: files of one name, or in the content mode files of one size.
inline const Grouping& groupingFor(CheckMode mode) {
    return comparisonMode(mode).grouping();
}

// Whether the mode's pairs are files known equal byte for byte.
inline bool comparesContents(CheckMode mode) {
    return comparisonMode(mode).comparesContents();
}

} // namespace zembra

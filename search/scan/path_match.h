#pragma once

// The components of a path pattern against the components of a path, "**" standing for any
// number of components. Greedy, going back only to the last "**": a later "**" can take any
// components an earlier one would have taken, so no earlier choice needs trying again, and a
// match costs at most (pattern components + 1) x (path components + 1) steps, whatever the
// count of "**" (trying every choice instead costs a power of it).

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace zembra {

// One component of a path pattern, read once when the pattern is added.
struct PatternComponent {
    std::string glob; // shell wildcards on one name (glob.h)
    bool anyDepth;    // "**": any number of components, none too
    bool literal;     // no wildcard in it: compared as bytes
};

PatternComponent patternComponent(std::string_view text);

// Whether `parts`, all of them, match `path` ("a/b/c", no "/" first or last) whole. `steps`,
// when given, counts the components tried.
bool componentsMatch(std::span<const PatternComponent> parts, std::string_view path,
                     std::size_t* steps = nullptr);

} // namespace zembra

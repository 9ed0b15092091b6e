#include "path_match.h"

#include "glob.h"

namespace zembra {

namespace {

constexpr std::size_t kNone = std::string_view::npos;

// Where the component after the one at `pos` begins; past the end + 1 when none is left.
std::size_t nextComponent(std::string_view path, std::size_t pos) {
    const std::size_t slash = path.find('/', pos);
    return slash == kNone ? path.size() + 1 : slash + 1;
}

bool matchesName(const PatternComponent& part, std::string_view name) {
    return part.literal ? part.glob == name : globMatches(part.glob, name);
}

} // namespace

PatternComponent patternComponent(std::string_view text) {
    return {std::string(text), text == "**", text.find_first_of("*?[\\") == std::string_view::npos};
}

bool componentsMatch(std::span<const PatternComponent> parts, std::string_view path,
                     std::size_t* steps) {
    std::size_t ci = 0, pos = 0;
    std::size_t starC = kNone, starPos = 0;
    while (pos <= path.size()) {
        if (steps != nullptr)
            ++*steps;
        if (ci < parts.size() && parts[ci].anyDepth) {
            starC = ++ci;
            starPos = pos;
            continue;
        }
        const std::size_t next = nextComponent(path, pos);
        if (ci < parts.size() && matchesName(parts[ci], path.substr(pos, next - 1 - pos))) {
            ++ci;
            pos = next;
            continue;
        }
        if (starC == kNone)
            return false;
        // The last "**" takes one component more, and the rest is tried after it again.
        starPos = nextComponent(path, starPos);
        ci = starC;
        pos = starPos;
    }
    while (ci < parts.size() && parts[ci].anyDepth)
        ++ci;
    return ci == parts.size();
}

} // namespace zembra

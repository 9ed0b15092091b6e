#include "exclusions.h"

#include "glob.h"

#include <algorithm>
#include <limits>

namespace zembra {

namespace {

constexpr std::string_view kAnyDepth = "**";

Exclusions::Fault faultOf(GlobFault f) {
    switch (f) {
    case GlobFault::UnclosedSet:
        return Exclusions::Fault::UnclosedSet;
    case GlobFault::UnknownClass:
        return Exclusions::Fault::UnknownClass;
    case GlobFault::TrailingBackslash:
        break;
    }
    return Exclusions::Fault::TrailingBackslash;
}

// Where the component after the one at `pos` begins; past the end + 1 when none is left.
std::size_t nextComponent(std::string_view path, std::size_t pos) {
    const std::size_t slash = path.find('/', pos);
    return slash == std::string_view::npos ? path.size() + 1 : slash + 1;
}

// Whether pattern components [ci, end) match the components of `path` from `pos` (a
// component's start, or past the end + 1 once none is left) to its end.
bool matchFrom(const std::vector<std::string>& comps, std::size_t ci, std::size_t end,
               std::string_view path, std::size_t pos) {
    for (; ci < end; ++ci) {
        if (comps[ci] == kAnyDepth) {
            if (ci + 1 == comps.size())
                return pos <= path.size(); // everything below: at least one component
            for (;; pos = nextComponent(path, pos)) {
                if (matchFrom(comps, ci + 1, end, path, pos))
                    return true;
                if (pos > path.size())
                    return false;
            }
        }
        if (pos > path.size())
            return false;
        const std::size_t next = nextComponent(path, pos);
        if (!globMatches(comps[ci], path.substr(pos, next - 1 - pos)))
            return false;
        pos = next;
    }
    return pos > path.size();
}

} // namespace

std::optional<Exclusions::Fault> Exclusions::add(std::string_view pattern) {
    const std::string_view given = pattern;
    Pattern p;
    p.dirsOnly = pattern.ends_with('/');
    // One last "/" says "directories only"; a second is an empty component, as inside.
    if (p.dirsOnly)
        pattern.remove_suffix(1);
    if (pattern.starts_with('/')) {
        p.byPath = true;
        pattern.remove_prefix(1);
    }
    if (pattern.empty())
        return Fault::Empty;
    p.byPath = p.byPath || pattern.find('/') != std::string_view::npos;
    for (std::size_t pos = 0; pos <= pattern.size();) {
        const std::size_t slash = std::min(pattern.find('/', pos), pattern.size());
        const std::string_view comp = pattern.substr(pos, slash - pos);
        if (comp.empty())
            return Fault::EmptyComponent;
        if (comp == "." || comp == "..")
            return Fault::DotComponent;
        if (const auto f = globFault(comp))
            return faultOf(*f);
        // "**/**" says no more than "**".
        if (!(p.byPath && comp == kAnyDepth && !p.components.empty() &&
              p.components.back() == kAnyDepth))
            p.components.emplace_back(comp);
        pos = slash + 1;
    }
    readsPaths_ = readsPaths_ || p.byPath;
    patterns_.push_back(std::move(p));
    texts_.emplace_back(given);
    return std::nullopt;
}

std::optional<Exclusions::Fault> Exclusions::limitSizes(std::optional<std::uint64_t> least,
                                                        std::optional<std::uint64_t> greatest) {
    if (least && greatest && *least > *greatest)
        return Fault::SizesCross;
    least_ = least;
    greatest_ = greatest;
    return std::nullopt;
}

bool Exclusions::matchesPath(const Pattern& p, std::string_view path, bool isDir) {
    const std::size_t n = p.components.size();
    if (matchFrom(p.components, 0, n, path, 0))
        return true;
    // A directory whose every entry the pattern names is not worth entering.
    return isDir && !p.dirsOnly && n > 1 && p.components.back() == kAnyDepth &&
           matchFrom(p.components, 0, n - 1, path, 0);
}

std::string Exclusions::pathOf(std::string_view dir, std::string_view name) const {
    std::string path;
    if (!readsPaths_)
        return path;
    path.reserve(dir.size() + 1 + name.size());
    path += dir;
    if (!dir.empty())
        path += '/';
    path += name;
    return path;
}

Exclusions::InDirectory::InDirectory(const Exclusions& exclusions, std::string_view dir)
    : exclusions_(exclusions), path_(dir), dirLength_(dir.size()) {
    if (!path_.empty()) {
        path_ += '/';
        ++dirLength_;
    }
}

bool Exclusions::InDirectory::leavesOut(std::string_view name, bool isDir) {
    bool pathMade = false;
    for (const Pattern& p : exclusions_.patterns_) {
        if (!p.appliesTo(isDir))
            continue;
        if (!p.byPath) {
            if (globMatches(p.components.front(), name))
                return true;
            continue;
        }
        if (!pathMade) {
            path_.resize(dirLength_);
            path_ += name;
            pathMade = true;
        }
        if (matchesPath(p, path_, isDir))
            return true;
    }
    return false;
}

std::optional<std::uint64_t> parseSize(std::string_view text) {
    std::uint64_t unit = 1;
    if (!text.empty()) {
        switch (text.back()) {
        case 'K':
        case 'k':
            unit = 1ULL << 10;
            break;
        case 'M':
        case 'm':
            unit = 1ULL << 20;
            break;
        case 'G':
        case 'g':
            unit = 1ULL << 30;
            break;
        default:
            break;
        }
        if (unit != 1)
            text.remove_suffix(1);
    }
    if (text.empty() ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t n = 0;
    for (char c : text) {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (n > (kMax - digit) / 10)
            return std::nullopt;
        n = n * 10 + digit;
    }
    if (n > kMax / unit)
        return std::nullopt;
    return n * unit;
}

} // namespace zembra

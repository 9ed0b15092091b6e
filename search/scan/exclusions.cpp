#include "exclusions.h"

#include "glob.h"
#include "path_match.h"

#include <algorithm>
#include <limits>

namespace zembra {

namespace {

constexpr std::string_view kAnyDepth = "**";
// The longest name a directory entry can have, in bytes (NAME_MAX).
constexpr std::size_t kNameMax = 255;

// A lower bound of the bytes of a name that matches the wildcards: a character one byte or
// more, a star none; counting stops at a set, which is one character at least.
std::size_t shortestMatch(std::string_view glob) {
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < glob.size(); ++i) {
        if (glob[i] == '[')
            return bytes + 1;
        if (glob[i] == '*')
            continue;
        if (glob[i] == '\\')
            ++i; // the character after it stands for itself
        ++bytes;
    }
    return bytes;
}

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

// A C0 control character or DEL, or a C1 one as UTF-8 encodes it.
bool holdsControlCharacter(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F)
            return true;
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(text[i + 1]) < 0xA0)
            return true;
    }
    return false;
}

// A space at the end that no "\" makes the character's own.
bool endsInBareSpace(std::string_view text) {
    if (!text.ends_with(' '))
        return false;
    std::size_t backslashes = 0;
    for (std::size_t i = text.size() - 1; i > 0 && text[i - 1] == '\\'; --i)
        ++backslashes;
    return backslashes % 2 == 0;
}

} // namespace

std::optional<Exclusions::Fault> Exclusions::add(std::string_view pattern) {
    const std::string_view given = pattern;
    // What cannot be seen in the editor is refused rather than matched as typed, or dropped.
    if (holdsControlCharacter(pattern))
        return Fault::ControlCharacter;
    if (endsInBareSpace(pattern))
        return Fault::TrailingSpace;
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
        if (shortestMatch(comp) > kNameMax)
            return Fault::NameTooLong;
        // "**/**" says no more than "**".
        if (!(p.byPath && comp == kAnyDepth && !p.components.empty() &&
              p.components.back().anyDepth))
            p.components.push_back(patternComponent(comp));
        pos = slash + 1;
    }
    // A last "**" matches at least one component: one of any name, then any number.
    p.named = p.components.size();
    if (p.byPath && p.components.back().anyDepth) {
        p.named = p.components.size() - 1;
        p.components.insert(p.components.end() - 1, patternComponent("*"));
    }
    readsPaths_ = readsPaths_ || p.byPath;
    patterns_.push_back(std::move(p));
    texts_.emplace_back(given);
    return std::nullopt;
}

std::optional<Exclusions::Fault> Exclusions::limitSizes(std::optional<std::uint64_t> least,
                                                        std::optional<std::uint64_t> greatest) {
    // Equal limits pass and admit files of exactly that size.
    if (least && greatest && *least > *greatest)
        return Fault::SizesCross;
    least_ = least;
    greatest_ = greatest;
    return std::nullopt;
}

bool Exclusions::matchesPath(const Pattern& p, std::string_view path, bool isDir) {
    if (componentsMatch(p.components, path))
        return true;
    // A directory whose every entry the pattern names is not worth entering.
    return isDir && !p.dirsOnly && p.named > 0 && p.named < p.components.size() &&
           componentsMatch(std::span(p.components).first(p.named), path);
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
        // The slash counts as part of the prefix, so cutting path_ to dirLength_ leaves it ready
        // for a name.
        ++dirLength_;
    }
}

bool Exclusions::InDirectory::leavesOut(std::string_view name, bool isDir) {
    bool pathMade = false;
    for (const Pattern& p : exclusions_.patterns_) {
        if (!p.appliesTo(isDir))
            continue;
        if (!p.byPath) {
            if (globMatches(p.components.front().glob, name))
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

std::optional<std::size_t> patternNamingADirectory(const Exclusions& exclusions,
                                                   const std::vector<std::string>& dirs) {
    const std::vector<std::string>& patterns = exclusions.patterns();
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        std::string_view p = patterns[i];
        if (p.ends_with('/'))
            p.remove_suffix(1);
        for (std::string_view dir : dirs) {
            while (dir.size() > 1 && dir.ends_with('/'))
                dir.remove_suffix(1);
            if (dir.size() > 1 && dir.starts_with('/') && p.starts_with(dir) &&
                (p.size() == dir.size() || p[dir.size()] == '/'))
                return i;
        }
    }
    return std::nullopt;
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
    // A unit alone, such as "K", is empty by now and refused, as are signs, spaces and fractions.
    if (text.empty() ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t n = 0;
    for (char c : text) {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests n * 10 + digit > kMax without overflowing. With n at 1844674407370955161, a digit
        // of 5 gives exactly kMax and passes, while 6 lowers the bound to 1844674407370955160 and
        // is refused.
        if (n > (kMax - digit) / 10)
            return std::nullopt;
        n = n * 10 + digit;
    }
    // The same kind of test for the unit: 17179869183G is accepted, 17179869184G would be 2^64 and
    // is refused.
    if (n > kMax / unit)
        return std::nullopt;
    return n * unit;
}

} // namespace zembra

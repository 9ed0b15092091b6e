#include "glob.h"

#include "utf8.h"

#include <string>

namespace zembra {

namespace {

constexpr std::size_t kNone = std::string_view::npos;

// A byte that starts no UTF-8 sequence stands for itself, apart from every code point.
constexpr char32_t kStrayByte = 0x110000;

// The character at `i`, and its length in bytes.
std::size_t charAt(std::string_view s, std::size_t i, char32_t& c) {
    if (const int n = utf8SequenceAt(s, i, c); n > 0)
        return static_cast<std::size_t>(n);
    c = kStrayByte + static_cast<unsigned char>(s[i]);
    return 1;
}

bool isUpper(char32_t c) {
    return c >= 'A' && c <= 'Z';
}
bool isLower(char32_t c) {
    return c >= 'a' && c <= 'z';
}
bool isDigit(char32_t c) {
    return c >= '0' && c <= '9';
}
bool isAlpha(char32_t c) {
    return isUpper(c) || isLower(c);
}
bool isGraph(char32_t c) {
    return c > ' ' && c < 0x7F;
}

// The classes of the C locale: ASCII only, whatever the process's locale says.
bool (*classTest(std::string_view name))(char32_t) {
    struct Class {
        std::string_view name;
        bool (*test)(char32_t);
    };
    static constexpr Class kClasses[] = {
        {"alnum", [](char32_t c) { return isAlpha(c) || isDigit(c); }},
        {"alpha", isAlpha},
        {"blank", [](char32_t c) { return c == ' ' || c == '\t'; }},
        {"cntrl", [](char32_t c) { return c < ' ' || c == 0x7F; }},
        {"digit", isDigit},
        {"graph", isGraph},
        {"lower", isLower},
        {"print", [](char32_t c) { return c == ' ' || isGraph(c); }},
        {"punct", [](char32_t c) { return isGraph(c) && !isAlpha(c) && !isDigit(c); }},
        {"space", [](char32_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }},
        {"upper", isUpper},
        {"xdigit",
         [](char32_t c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }},
    };
    for (const Class& k : kClasses)
        if (k.name == name)
            return k.test;
    return nullptr;
}

// One character of a set, a backslash taking the next one as it is; `k` moves past it.
std::optional<GlobFault> setChar(std::string_view p, std::size_t& k, char32_t& c) {
    if (p[k] == '\\' && ++k == p.size())
        return GlobFault::TrailingBackslash;
    k += charAt(p, k, c);
    return std::nullopt;
}

// Reads the set whose "[" is at `i`, moving `i` past its "]" and telling whether it holds `c`.
std::optional<GlobFault> readSet(std::string_view p, std::size_t& i, char32_t c, bool& holds) {
    std::size_t k = i + 1;
    const bool negated = k < p.size() && (p[k] == '!' || p[k] == '^');
    if (negated)
        ++k;
    bool in = false;
    for (bool first = true;; first = false) {
        if (k >= p.size())
            return GlobFault::UnclosedSet;
        if (p[k] == ']' && !first)
            break;
        if (p[k] == '[' && k + 1 < p.size() &&
            (p[k + 1] == ':' || p[k + 1] == '=' || p[k + 1] == '.')) {
            const std::size_t close = p.find(std::string{p[k + 1], ']'}, k + 2);
            if (close == kNone)
                return GlobFault::UnclosedSet;
            const auto test = p[k + 1] == ':' ? classTest(p.substr(k + 2, close - k - 2)) : nullptr;
            if (test == nullptr)
                return GlobFault::UnknownClass;
            in = in || test(c);
            k = close + 2;
            continue;
        }
        char32_t low = 0;
        if (auto fault = setChar(p, k, low))
            return fault;
        char32_t high = low;
        if (k + 1 < p.size() && p[k] == '-' && p[k + 1] != ']') {
            ++k;
            if (auto fault = setChar(p, k, high))
                return fault;
        }
        in = in || (low <= c && c <= high);
    }
    i = k + 1;
    holds = in != negated;
    return std::nullopt;
}

// Whether the element at `pi`, anything but a star, matches `c`; if so `pi` moves past it.
bool matchesOne(std::string_view p, std::size_t& pi, char32_t c) {
    switch (p[pi]) {
    case '?':
        ++pi;
        return true;
    case '[': {
        std::size_t k = pi;
        bool holds = false;
        readSet(p, k, c, holds);
        if (holds)
            pi = k;
        return holds;
    }
    case '\\':
        ++pi;
        break;
    default:
        break;
    }
    char32_t own = 0;
    const std::size_t n = charAt(p, pi, own);
    if (own != c)
        return false;
    pi += n;
    return true;
}

} // namespace

std::optional<GlobFault> globFault(std::string_view pattern) {
    for (std::size_t i = 0; i < pattern.size();) {
        if (pattern[i] == '[') {
            bool holds = false;
            if (auto fault = readSet(pattern, i, 0, holds))
                return fault;
        } else if (pattern[i] == '\\' && i + 1 == pattern.size()) {
            return GlobFault::TrailingBackslash;
        } else {
            i += pattern[i] == '\\' ? 2 : 1;
        }
    }
    return std::nullopt;
}

// Greedy, going back only to the last star: a later star can take whatever an earlier one
// would have taken, so no earlier choice needs trying again.
bool globMatches(std::string_view pattern, std::string_view name) {
    std::size_t pi = 0, si = 0;
    std::size_t starP = kNone, starS = 0;
    while (si < name.size()) {
        char32_t c = 0;
        const std::size_t n = charAt(name, si, c);
        if (pi < pattern.size() && pattern[pi] == '*') {
            starP = ++pi;
            starS = si;
            continue;
        }
        if (pi < pattern.size() && matchesOne(pattern, pi, c)) {
            si += n;
            continue;
        }
        if (starP == kNone)
            return false;
        char32_t taken = 0;
        starS += charAt(name, starS, taken);
        pi = starP;
        si = starS;
    }
    while (pi < pattern.size() && pattern[pi] == '*')
        ++pi;
    return pi == pattern.size();
}

} // namespace zembra

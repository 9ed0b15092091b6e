/*
 * Decodes UTF-8 strictly, one sequence at a time. The lead byte picks the length and the range
 * allowed for the second byte, which is where overlong forms, surrogates and too large values are
 * ruled out; isValidUtf8 steps through a string by the lengths returned.
 */
#include "utf8.h"

namespace zembra {

namespace {

bool isContinuation(unsigned char b, unsigned char low = 0x80, unsigned char high = 0xBF) {
    return b >= low && b <= high;
}

} // namespace

int utf8SequenceAt(std::string_view s, std::size_t i, char32_t& c) {
    // Past the end this yields 0, which is no continuation byte, so a cut sequence fails the
    // ordinary range checks.
    const auto at = [&s](std::size_t k) {
        return k < s.size() ? static_cast<unsigned char>(s[k]) : 0;
    };
    const unsigned char b = at(i);
    // The bound tells a real NUL byte from the 0 that stands for the end.
    if (i < s.size() && b < 0x80) {
        c = b;
        return 1;
    }
    // Leads C0 and C1 could only give overlong forms of ASCII.
    if (b >= 0xC2 && b <= 0xDF && isContinuation(at(i + 1))) {
        c = static_cast<char32_t>((b & 0x1F) << 6 | (at(i + 1) & 0x3F));
        return 2;
    }
    if (b >= 0xE0 && b <= 0xEF) {
        // After E0 a second byte below A0 would be overlong (under U+0800); after ED one above 9F
        // would be a surrogate (from U+D800).
        const unsigned char low = b == 0xE0 ? 0xA0 : 0x80;
        const unsigned char high = b == 0xED ? 0x9F : 0xBF;
        if (!isContinuation(at(i + 1), low, high) || !isContinuation(at(i + 2)))
            return 0;
        // E3 81 82 gives 0x3000 | 0x40 | 0x02, U+3042.
        c = static_cast<char32_t>((b & 0x0F) << 12 | (at(i + 1) & 0x3F) << 6 | (at(i + 2) & 0x3F));
        return 3;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        // F0 needs 90 or more to reach U+10000, F4 at most 8F to stay within U+10FFFF.
        const unsigned char low = b == 0xF0 ? 0x90 : 0x80;
        const unsigned char high = b == 0xF4 ? 0x8F : 0xBF;
        if (!isContinuation(at(i + 1), low, high) || !isContinuation(at(i + 2)) ||
            !isContinuation(at(i + 3)))
            return 0;
        c = static_cast<char32_t>((b & 0x07) << 18 | (at(i + 1) & 0x3F) << 12 |
                                  (at(i + 2) & 0x3F) << 6 | (at(i + 3) & 0x3F));
        return 4;
    }
    return 0;
}

bool isValidUtf8(std::string_view s) {
    char32_t c = 0;
    for (std::size_t i = 0; i < s.size();) {
        const int n = utf8SequenceAt(s, i, c);
        // Also what keeps the loop from standing still on a bad byte.
        if (n == 0)
            return false;
        i += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace zembra

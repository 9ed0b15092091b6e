/*
 * Builds the text of a .trashinfo from a path and a time, and fits a file name to the room that
 * the info suffix leaves. trashInfoText collapses repeated slashes, percent-encodes the result and
 * adds the local time; percentDecode undoes the encoding but not the collapsing. trashName splits
 * a name at its extension, shortens the stem and puts the attempt number between the two. No state
 * is kept between calls, so the caller has to supply the next attempt number.
 */
#include "trash_info.h"

#include "utf8.h"

#include <cstdio>

namespace zembra::fs {

namespace {

constexpr std::string_view kInfoSuffix = ".trashinfo";
// A longer tail after the last dot is part of the name, not an extension to keep whole.
constexpr std::size_t kLongestExtension = 16;

bool keptAsIs(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '/';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// At most `limit` bytes of `s`; never half a character where `s` is valid UTF-8.
std::string_view cutTo(std::string_view s, std::size_t limit) {
    // From here on s[cut] exists, because `limit` is below the size.
    if (s.size() <= limit)
        return s;
    std::size_t cut = limit;
    // s[cut] is the first byte dropped; while it is a continuation byte the cut would split a
    // character, so it moves back to the lead byte. "aé" (61 C3 A9) at limit 2 gives "a". Other
    // encodings are cut at exactly `limit`, as such bytes mean nothing there.
    if (isValidUtf8(s))
        while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80)
            --cut;
    return s.substr(0, cut);
}

// Where the extension starts ("." included), or the name's end when it has none worth keeping.
std::size_t extensionStart(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    // A leading dot marks a hidden file, so ".bashrc" is all stem. The length compared includes
    // the dot.
    if (dot == std::string_view::npos || dot == 0 || name.size() - dot > kLongestExtension)
        return name.size();
    return dot;
}

std::string collapseSlashes(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (char c : path)
        if (c != '/' || out.empty() || out.back() != '/')
            out += c;
    return out;
}

} // namespace

std::string percentEncode(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        // Unsigned, because a negative char would index kHex out of range below.
        const auto b = static_cast<unsigned char>(c);
        if (keptAsIs(b)) {
            out += c;
            continue;
        }
        out += '%';
        out += kHex[b >> 4];
        out += kHex[b & 0xF];
    }
    return out;
}

std::optional<std::string> percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must lie inside the text: "%41" passes at i = 0 (2 < 3), "%4" does not.
        if (i + 2 >= text.size())
            return std::nullopt;
        const int hi = hexValue(text[i + 1]);
        const int lo = hexValue(text[i + 2]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out += static_cast<char>(hi << 4 | lo);
        i += 2;
    }
    return out;
}

std::string deletionDate(std::time_t when) {
    std::tm tm{};
    char text[32];
    // Either call can fail, for instance on a year out of range; the fixed date keeps the key
    // well-formed.
    if (::localtime_r(&when, &tm) == nullptr ||
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm) == 0)
        return "9999-12-31T23:59:59";
    return text;
}

std::string trashInfoText(std::string_view originalPath, std::time_t deletedAt) {
    return "[Trash Info]\nPath=" + percentEncode(collapseSlashes(originalPath)) +
           "\nDeletionDate=" + deletionDate(deletedAt) + "\n";
}

std::string trashName(std::string_view name, int attempt, std::size_t nameMax) {
    // The unsigned subtraction would wrap for a tiny `nameMax`, hence the floor of 1.
    const std::size_t room = nameMax > kInfoSuffix.size() ? nameMax - kInfoSuffix.size() : 1;
    const std::string number = attempt > 1 ? "." + std::to_string(attempt) : "";
    std::size_t extAt = extensionStart(name);
    // With ">=" a kept extension leaves the stem at least one byte of room, and the subtraction
    // below cannot wrap.
    if (name.size() - extAt + number.size() >= room)
        extAt = name.size(); // no room for the stem beside it: the extension is cut like the rest
    // 250 letters plus ".txt", attempt 2, nameMax 255: room is 245, less 2 for ".2" and 4 for
    // ".txt" leaves 239 for the stem; 239 + 2 + 4 + 10 for the suffix is 255.
    const std::size_t stemRoom =
        room > number.size() ? room - number.size() - (name.size() - extAt) : 0;
    return std::string(cutTo(name.substr(0, extAt), stemRoom)) + number +
           std::string(name.substr(extAt));
}

} // namespace zembra::fs

#include "visible_path.h"

#include <algorithm>

namespace zembra {

namespace {

bool isControl(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

// The letter of the shell's short escape for a control byte, or 0 for none.
char shortEscape(unsigned char c) {
    switch (c) {
    case '\a':
        return 'a';
    case '\b':
        return 'b';
    case '\t':
        return 't';
    case '\n':
        return 'n';
    case '\v':
        return 'v';
    case '\f':
        return 'f';
    case '\r':
        return 'r';
    case 0x1B:
        return 'e';
    default:
        return 0;
    }
}

void appendQuoted(std::string& out, std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += "$'";
    for (const char ch : path) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\\' || c == '\'') {
            out += '\\';
            out += ch;
        } else if (!isControl(c)) {
            out += ch;
        } else if (const char e = shortEscape(c)) {
            out += '\\';
            out += e;
        } else {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    out += '\'';
}

} // namespace

bool needsQuoting(std::string_view path) {
    return path.starts_with("$'") || std::any_of(path.begin(), path.end(), [](char c) {
               return isControl(static_cast<unsigned char>(c));
           });
}

void appendVisiblePath(std::string& out, std::string_view path) {
    if (needsQuoting(path))
        appendQuoted(out, path);
    else
        out += path;
}

std::string visiblePath(std::string_view path) {
    std::string out;
    appendVisiblePath(out, path);
    return out;
}

} // namespace zembra

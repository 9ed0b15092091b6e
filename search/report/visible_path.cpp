#include "visible_path.h"

#include "utf8.h"

namespace zembra {

namespace {

bool isControl(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

// How many bytes at `i` of `path` are one character that a terminal takes as a control: a C0
// control or DEL (1), or a C1 control U+0080-U+009F in UTF-8 (2). 0 for any other character,
// and for a byte that starts no UTF-8 sequence (a Shift-JIS name's, 0x80-0x9F as often as
// not), whose bytes are written as they are.
std::size_t controlAt(std::string_view path, std::size_t i) {
    const auto c = static_cast<unsigned char>(path[i]);
    if (c < 0x80)
        return isControl(c) ? 1 : 0;
    char32_t code = 0;
    const int length = utf8SequenceAt(path, i, code);
    return length > 0 && code <= 0x9F ? static_cast<std::size_t>(length) : 0;
}

// The length of the character at `i` as the quoting steps over it: a whole UTF-8 sequence, so
// that a continuation byte 0x80-0x9F of a Japanese name is never taken for a control.
std::size_t characterAt(std::string_view path, std::size_t i) {
    char32_t code = 0;
    const int length = utf8SequenceAt(path, i, code);
    return length > 0 ? static_cast<std::size_t>(length) : 1;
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

void appendHexEscape(std::string& out, unsigned char c) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 0xF];
}

void appendQuoted(std::string& out, std::string_view path) {
    out += "$'";
    for (std::size_t i = 0; i < path.size();) {
        const auto c = static_cast<unsigned char>(path[i]);
        const std::size_t control = controlAt(path, i);
        if (control > 0) {
            const char e = control == 1 ? shortEscape(c) : 0;
            if (e != 0) {
                out += '\\';
                out += e;
            } else {
                for (std::size_t k = 0; k < control; ++k)
                    appendHexEscape(out, static_cast<unsigned char>(path[i + k]));
            }
            i += control;
            continue;
        }
        if (c == '\\' || c == '\'') {
            out += '\\';
            out += path[i++];
            continue;
        }
        const std::size_t n = characterAt(path, i);
        out += path.substr(i, n);
        i += n;
    }
    out += '\'';
}

} // namespace

bool needsQuoting(std::string_view path) {
    if (path.starts_with("$'"))
        return true;
    for (std::size_t i = 0; i < path.size();) {
        const auto c = static_cast<unsigned char>(path[i]);
        if (c >= 0x20 && c < 0x7F) { // the common case, a byte at a time
            ++i;
            continue;
        }
        if (controlAt(path, i) > 0)
            return true;
        i += characterAt(path, i);
    }
    return false;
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

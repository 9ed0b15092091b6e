/*
 * Builds JSON strings and CSV fields by appending to the caller's string, so one buffer can take a
 * whole record; the JSON side works sequence by sequence, the CSV side byte by byte.
 */
#include "script_text.h"

#include "utf8.h"

namespace zembra::tools {

namespace {

void appendHexEscape(std::string& out, unsigned value) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += kHex[(value >> shift) & 0xF];
}

} // namespace

void appendJsonString(std::string& out, std::string_view bytes) {
    out += '"';
    for (std::size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        char32_t c = 0;
        const int n = utf8SequenceAt(bytes, i, c);
        if (n == 0) {
            // Byte 0xFF gives 0xDCFF. Only one byte is passed over, so a well-formed sequence
            // starting at the next is still found.
            appendHexEscape(out, 0xDC00 + b);
            ++i;
            continue;
        }
        switch (b) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            // The lead byte of a longer sequence is above 0x7F, so it matches no case and is
            // copied whole.
            if (b < 0x20 || b == 0x7F)
                appendHexEscape(out, b);
            else
                out.append(bytes.substr(i, static_cast<std::size_t>(n)));
        }
        i += static_cast<std::size_t>(n);
    }
    out += '"';
}

void appendCsvField(std::string& out, std::string_view bytes) {
    // An empty field stays unquoted.
    const bool quoted = bytes.find_first_of(",\"\r\n") != std::string_view::npos ||
                        (!bytes.empty() && (bytes.front() == ' ' || bytes.back() == ' '));
    if (!quoted) {
        out += bytes;
        return;
    }
    out += '"';
    for (char c : bytes) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

} // namespace zembra::tools

#pragma once

#include <cstddef>
#include <string_view>

namespace zembra {

// The well-formed UTF-8 sequence at `i` of `s`: its length (1 for ASCII), with its code point
// in `c`; 0 when the bytes there start none (a stray byte, an overlong form, a surrogate, a
// value beyond U+10FFFF, a cut end). Well-formed sequences decode here as Qt decodes them, so
// that the pane's rows and the path field read bytes as the screen shows them. The one reader
// of UTF-8 in the program.
int utf8SequenceAt(std::string_view s, std::size_t i, char32_t& c);

// Whether every byte of `s` belongs to a well-formed sequence.
bool isValidUtf8(std::string_view s);

} // namespace zembra

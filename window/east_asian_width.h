#pragma once

namespace zembra::window {

// A character's class in Unicode's East Asian Width: Wide (W and F) takes two cells of a
// fixed-pitch pane, Narrow (Na, H, N) one, and Ambiguous (A) one or two, as the pane's own font
// draws that class.
enum class EastAsianWidth { Narrow, Wide, Ambiguous };

EastAsianWidth eastAsianWidth(char32_t c);

// The cells `c` takes by its class, the ambiguous class taking two when `ambiguousWide`. The
// replacement character, which stands for bytes that are not UTF-8 and for control characters,
// takes one whatever its class, as the byte it stands for would.
int cellsByWidth(char32_t c, bool ambiguousWide);

} // namespace zembra::window

#!/usr/bin/env python3
"""Writes window/east_asian_width.cpp: the ranges of Unicode's East Asian Width classes W and F
(wide) and A (ambiguous), from Python's own Unicode database. Run it again to follow a newer
Unicode:
    python3 scripts/east_asian_width.py > window/east_asian_width.cpp
    clang-format -i window/east_asian_width.cpp"""
import unicodedata


# Unassigned code points take their block's default: W in the blocks kept for ideographs,
# N elsewhere (Python's database gives them all F).
IDEOGRAPH_BLOCKS = [(0x3400, 0x4DBF), (0x4E00, 0x9FFF), (0xF900, 0xFAFF), (0x20000, 0x2FFFD),
                    (0x30000, 0x3FFFD)]


def width_class(c):
    if unicodedata.category(chr(c)) == "Cn":
        return "W" if any(a <= c <= b for a, b in IDEOGRAPH_BLOCKS) else "N"
    return unicodedata.east_asian_width(chr(c))


def ranges(classes):
    out, start = [], None
    for c in range(0x110000):
        inside = width_class(c) in classes
        if inside and start is None:
            start = c
        if not inside and start is not None:
            out.append((start, c - 1))
            start = None
    if start is not None:
        out.append((start, 0x10FFFF))
    return out


def table(name, rs):
    lines = [f"constexpr CodeRange {name}[] = {{"]
    row = ""
    for a, b in rs:
        item = f"{{0x{a:X}, 0x{b:X}}}, "
        if len(row) + len(item) > 96:
            lines.append("    " + row.rstrip())
            row = ""
        row += item
    if row:
        lines.append("    " + row.rstrip())
    lines.append("};")
    return "\n".join(lines)


print(f"""// Made by scripts/east_asian_width.py from Unicode {unicodedata.unidata_version}; not edited by hand.

#include "east_asian_width.h"

#include <algorithm>
#include <iterator>

namespace zembra::window {{

namespace {{

struct CodeRange {{
    char32_t first;
    char32_t last;
}};

{table("kWide", ranges({"W", "F"}))}

{table("kAmbiguous", ranges({"A"}))}

template <std::size_t N> bool within(const CodeRange (&table)[N], char32_t c) {{
    const auto* at = std::upper_bound(std::begin(table), std::end(table), c,
                                      [](char32_t x, const CodeRange& r) {{ return x < r.first; }});
    return at != std::begin(table) && c <= std::prev(at)->last;
}}

}} // namespace

EastAsianWidth eastAsianWidth(char32_t c) {{
    if (within(kWide, c))
        return EastAsianWidth::Wide;
    if (within(kAmbiguous, c))
        return EastAsianWidth::Ambiguous;
    return EastAsianWidth::Narrow;
}}

int cellsByWidth(char32_t c, bool ambiguousWide) {{
    if (c == 0xFFFD)
        return 1;
    switch (eastAsianWidth(c)) {{
    case EastAsianWidth::Wide:
        return 2;
    case EastAsianWidth::Ambiguous:
        return ambiguousWide ? 2 : 1;
    case EastAsianWidth::Narrow:
        break;
    }}
    return 1;
}}

}} // namespace zembra::window""")

#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace zembra::window {

// The window's layout is drawn for 120 pixels per inch with a font whose "0" measures 15
// pixels; both figures decide how the layout is scaled on another screen or font.
inline constexpr int kDesignDpi = 120;
inline constexpr int kDesignFontHeight = 15;
inline constexpr QSize kOuterSize{638, 362};

// a * b / c rounded to the nearest integer, halves away from zero.
int mulDiv(int a, int b, int c);

// The font's pixel height for a screen of `logicalDpi`: 15 at the design's 120.
int fontPixelHeight(int logicalDpi);

// Scales a design rectangle by measured / kDesignFontHeight. Edges are scaled and rounded
// one by one, so neighbouring controls keep touching where they touched.
QRect scaleRect(const QRect& design, int measuredHeight);

// Top-left corner that centres a window of `window` size on `screen`, never off its
// top-left edge.
QPoint centredTopLeft(const QRect& screen, const QSize& window);

} // namespace zembra::window

/*
 * Fits the design's layout to the actual font and screen in whole pixels. The font height and the
 * control rectangles both scale through mulDiv, so they round alike.
 */
#include "layout_scaling.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace zembra::window {

int mulDiv(int a, int b, int c) {
    // 64 bits hold any product of two ints. Rounding works on magnitudes: -7 * 1 / 2 gives (7 + 1)
    // / 2 = 4, so -4. `c` must not be 0.
    const std::int64_t product = static_cast<std::int64_t>(a) * b;
    const std::int64_t half = c / 2;
    const bool negative = (product < 0) != (c < 0);
    const std::int64_t magnitude = (std::abs(product) + std::abs(half)) / std::abs(c);
    return static_cast<int>(negative ? -magnitude : magnitude);
}

int fontPixelHeight(int logicalDpi) {
    return mulDiv(kDesignFontHeight, logicalDpi, kDesignDpi);
}

QRect scaleRect(const QRect& design, int measuredHeight) {
    const auto scale = [measuredHeight](int v) {
        return mulDiv(v, measuredHeight, kDesignFontHeight);
    };
    // The size comes from the rounded edges: at height 20, x 1 and width 1 give edges 1 and 3, so
    // width 2.
    const int left = scale(design.x());
    const int top = scale(design.y());
    const int right = scale(design.x() + design.width());
    const int bottom = scale(design.y() + design.height());
    return {left, top, right - left, bottom - top};
}

QPoint centredTopLeft(const QRect& screen, const QSize& window) {
    const int left = std::max(0, (screen.width() - window.width()) / 2);
    const int top = std::max(0, (screen.height() - window.height()) / 2);
    return screen.topLeft() + QPoint(left, top);
}

} // namespace zembra::window

/*
 * Paints the bar from a style option in which an empty range becomes 0 to 1 at progress 0, while
 * the widget's own range and value stay untouched.
 */
#include "progress_bar.h"

#include <QStyleOptionProgressBar>
#include <QStylePainter>

namespace zembra::window {

void ProgressBar::paintEvent(QPaintEvent*) {
    QStyleOptionProgressBar option;
    initStyleOption(&option);
    if (option.minimum >= option.maximum) {
        option.minimum = 0;
        option.maximum = 1;
        option.progress = 0;
    }
    QStylePainter painter(this);
    painter.drawControl(QStyle::CE_ProgressBar, option);
}

} // namespace zembra::window

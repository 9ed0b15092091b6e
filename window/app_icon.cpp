#include "app_icon.h"

#include <QPainter>
#include <QPixmap>

namespace zembra::window {

namespace {

void drawPage(QPainter& p, const QRect& page, const QColor& paper, const QColor& ink) {
    p.setPen(QPen(ink, 1));
    p.setBrush(paper);
    p.drawRect(page);
    for (int y = page.top() + 5; y < page.bottom() - 2; y += 4)
        p.drawLine(page.left() + 3, y, page.right() - 3, y);
}

} // namespace

QIcon appIcon() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    drawPage(p, QRect(2, 2, 18, 23), QColor(0xe0, 0xe0, 0xe0), QColor(0x60, 0x60, 0x60));
    drawPage(p, QRect(11, 7, 18, 23), Qt::white, QColor(0x00, 0x40, 0xa0));
    p.end();
    return QIcon(pixmap);
}

} // namespace zembra::window

#include "app_icon.h"

#include <QPainter>
#include <QPixmap>

namespace zembra::window {

namespace {

// The icon is drawn on a grid of 32 x 32 and scaled to the size asked for.
constexpr int kGrid = 32;

void drawPage(QPainter& p, const QRect& page, const QColor& paper, const QColor& ink) {
    p.setPen(QPen(ink, 1));
    p.setBrush(paper);
    p.drawRect(page);
    for (int y = page.top() + 5; y < page.bottom() - 2; y += 4)
        p.drawLine(page.left() + 3, y, page.right() - 3, y);
}

} // namespace

QImage appIconImage(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    // At the grid's own size every line falls on whole pixels; larger, edges are smoothed.
    p.setRenderHint(QPainter::Antialiasing, size != kGrid);
    p.scale(static_cast<qreal>(size) / kGrid, static_cast<qreal>(size) / kGrid);
    drawPage(p, QRect(2, 2, 18, 23), QColor(0xe0, 0xe0, 0xe0), QColor(0x60, 0x60, 0x60));
    drawPage(p, QRect(11, 7, 18, 23), Qt::white, QColor(0x00, 0x40, 0xa0));
    p.end();
    return image;
}

QIcon appIcon() {
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addPixmap(QPixmap::fromImage(appIconImage(size)));
    return icon;
}

} // namespace zembra::window

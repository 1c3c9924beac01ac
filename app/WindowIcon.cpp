#include "app/WindowIcon.h"

#include <QPainter>
#include <QPixmap>
#include <QPolygonF>

namespace {

QPixmap Draw(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 32.0, size / 32.0);

    // The letter.
    painter.setPen(QPen(QColor(0x00, 0x00, 0x80), 2));
    painter.setBrush(Qt::white);
    painter.drawRect(QRectF(3, 11, 26, 18));
    painter.drawPolyline(QPolygonF({{3, 11}, {16, 22}, {29, 11}}));

    // The lamp: lit green while it watches.
    painter.setPen(QPen(QColor(0x00, 0x60, 0x00), 1.5));
    painter.setBrush(QColor(0x00, 0xFF, 0x00));
    painter.drawEllipse(QRectF(20, 1, 11, 11));
    return pixmap;
}

}  // namespace

QIcon MakeWindowIcon() {
    QIcon icon;
    icon.addPixmap(Draw(16));
    icon.addPixmap(Draw(32));
    return icon;
}

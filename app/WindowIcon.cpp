/*
 * Draws the window icon: a white letter with a coloured lamp at its top right, in a 32-unit
 * square. The lamp's colours, and for Trouble its size and mark, follow the LampState.
 * MakeWindowIcon puts 16- and 32-pixel drawings into one QIcon.
 */
#include "app/WindowIcon.h"

#include <QPainter>
#include <QPixmap>
#include <QPolygonF>

namespace {

struct Lamp {
    QColor rim;
    QColor light;
};

// Watching breaks out of the switch to the green return, as would any value not listed.
Lamp LampOf(LampState state) {
    switch (state) {
        case LampState::Stopped:
            return {QColor(0x50, 0x50, 0x50), QColor(0xB0, 0xB0, 0xB0)};
        case LampState::Checking:
            return {QColor(0x80, 0x60, 0x00), QColor(0xFF, 0xD0, 0x00)};
        case LampState::Trouble:
            return {QColor(0x80, 0x00, 0x00), QColor(0xFF, 0x20, 0x20)};
        case LampState::Watching:
            break;
    }
    return {QColor(0x00, 0x60, 0x00), QColor(0x00, 0xFF, 0x00)};
}

QPixmap Draw(int size, LampState state) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawing coordinates are in 32 units, so at size 16 each unit is half a pixel.
    painter.scale(size / 32.0, size / 32.0);

    // The letter.
    painter.setPen(QPen(QColor(0x00, 0x00, 0x80), 2));
    painter.setBrush(Qt::white);
    painter.drawRect(QRectF(3, 11, 26, 18));
    painter.drawPolyline(QPolygonF({{3, 11}, {16, 22}, {29, 11}}));

    const Lamp lamp = LampOf(state);
    painter.setPen(QPen(lamp.rim, 1.5));
    painter.setBrush(lamp.light);
    if (state == LampState::Trouble) {
        // Larger, with a mark, so that it is told apart from the others
        // without colour.
        painter.drawEllipse(QRectF(15, 0, 16, 16));
        painter.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(23, 3.5), QPointF(23, 9));
        painter.drawPoint(QPointF(23, 12.5));
    } else {
        painter.drawEllipse(QRectF(20, 1, 11, 11));
    }
    return pixmap;
}

}  // namespace

QIcon MakeWindowIcon(LampState lamp) {
    QIcon icon;
    // Both sizes are added so Qt can pick the nearer one for each place the icon is shown.
    icon.addPixmap(Draw(16, lamp));
    icon.addPixmap(Draw(32, lamp));
    return icon;
}

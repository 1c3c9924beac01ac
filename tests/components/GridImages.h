#pragma once

// Pictures of grid cells: what the grid painted, and what a cell should look
// like when drawn by hand with the same text routine.

#include <QImage>
#include <QPainter>
#include <QScreen>

#include "platform/DrawText.h"
#include "platform/Font.h"
#include "platform/StringGrid.h"

namespace gridtest {

inline QImage Painted(TStringGrid& grid) {
    return grid.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

inline QImage PaintedCell(TStringGrid& grid, int col, int row) {
    return Painted(grid).copy(grid.CellRect(col, row));
}

// What the window shows of a cell right now: the cell as the window's backing
// store holds it. Unlike Painted this paints nothing, so a cell that the last
// updates left out still shows what it showed before them.
inline QImage ShownCell(TStringGrid& grid, int col, int row) {
    QWidget* window = grid.window();
    const QRect cell = grid.CellRect(col, row);
    const QPoint origin = grid.viewport()->mapTo(window, cell.topLeft());
    return window->screen()
        ->grabWindow(window->winId(), origin.x(), origin.y(), cell.width(), cell.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// A cell of `size` filled with `background` and the text drawn inset by
// `inset` pixels.
inline QImage DrawnCell(QSize size, const QColor& background, const TFont& font,
                        const QString& text, int inset, unsigned flags) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(background);
    QPainter painter(&image);
    painter.setFont(font.font);
    painter.setPen(font.color);
    DrawTextEx(painter, text, QRect(QPoint(0, 0), size).adjusted(inset, inset, -inset, -inset),
               flags);
    return image;
}

}  // namespace gridtest

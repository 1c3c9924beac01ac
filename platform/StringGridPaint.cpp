// Painting of the string grid: cell states, the default fill, grid lines.

#include <QPainter>

#include <vector>

#include "platform/DrawText.h"
#include "platform/InplaceEdit.h"
#include "platform/StringGrid.h"

namespace {

// The fixed indices, then the scrolled ones from `first` while they start
// inside the viewport.
template <typename StartsInView>
std::vector<int> VisibleIndices(int fixedCount, int first, int count, StartsInView startsInView) {
    std::vector<int> indices;
    // Each loop stops at the first index that starts outside the viewport. With one fixed row,
    // first 4 and count 10: 0, then 4, 5, ... while they start inside.
    for (int i = 0; i < fixedCount && startsInView(i); ++i) {
        indices.push_back(i);
    }
    for (int i = first; i < count && startsInView(i); ++i) {
        indices.push_back(i);
    }
    return indices;
}

}  // namespace

TGridDrawState TStringGrid::StateOf(int col, int row) const {
    TGridDrawState state;
    // Fixed cells get only gdFixed, never selected or focused, even within the current row under
    // goRowSelect.
    if (col < fixedCols_ || row < fixedRows_) {
        state |= gdFixed;
        return state;
    }
    const bool current = col == col_ && row == row_;
    if (current || (options_.testFlag(goRowSelect) && row == row_)) {
        state |= gdSelected;
    }
    // Focus in the editor counts as well, so the current cell stays focused while it is being
    // edited.
    const bool focused = hasFocus() || (editor_ != nullptr && editor_->hasFocus());
    if (current && focused) {
        state |= gdFocused;
    }
    return state;
}

void TStringGrid::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const QRect area = viewport()->rect();
    // The whole viewport is filled first, which also covers the area past the last column and row.
    painter.fillRect(area, color_);
    for (const int row : VisibleIndices(fixedRows_, topRow_, rowCount_,
                                        [&](int r) { return RowY(r) < area.height(); })) {
        for (const int col : VisibleIndices(fixedCols_, leftCol_, colCount_,
                                            [&](int c) { return ColumnX(c) < area.width(); })) {
            const QRect rect = CellRect(col, row);
            PaintCell(painter, col, row, rect);
            PaintLines(painter, col, row, rect);
        }
    }
}

void TStringGrid::PaintCell(QPainter& painter, int col, int row, QRect rect) {
    const TGridDrawState state = StateOf(col, row);
    // The save and restore keep DrawCell's changes to the painter, and the clip, from reaching the
    // next cell.
    painter.save();
    painter.setClipRect(rect);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::Text));
    if (defaultDrawing_) {
        // Highlighted when selected and either not focused, or with goDrawFocusSelected or
        // goRowSelect; a focused current cell without those keeps the normal colour and gets the
        // dotted rectangle instead.
        const bool highlight =
            state.testFlag(gdSelected) &&
            (!state.testFlag(gdFocused) || (options_ & (goDrawFocusSelected | goRowSelect)));
        if (state.testFlag(gdFixed)) {
            painter.fillRect(rect, fixedColor_);
        } else if (highlight) {
            painter.fillRect(rect, palette().color(QPalette::Highlight));
            painter.setPen(palette().color(QPalette::HighlightedText));
        } else {
            painter.fillRect(rect, color_);
        }
    }
    DrawCell(painter, col, row, rect, state);
    painter.restore();
    // Drawn after the restore, so the cell's clip no longer applies. It is not drawn under row
    // selection or while the editor is open.
    if (defaultDrawing_ && state.testFlag(gdFocused) && !options_.testFlag(goRowSelect) &&
        !EditorMode()) {
        painter.save();
        painter.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
        painter.restore();
    }
}

void TStringGrid::PaintLines(QPainter& painter, int col, int row, QRect rect) {
    const bool fixed = col < fixedCols_ || row < fixedRows_;
    // Cells in a fixed row or column use the fixed line options.
    const bool vertical = options_.testFlag(fixed ? goFixedVertLine : goVertLine);
    const bool horizontal = options_.testFlag(fixed ? goFixedHorzLine : goHorzLine);
    if (vertical && VertLineWidth() > 0) {
        // The vertical line is one line width taller than the cell, which fills the corner where
        // the lines meet: a cell at (10, 20) of 64 by 24 with 1-pixel lines gets x = 74, y from 20
        // to 44.
        painter.fillRect(
            QRect(rect.right() + 1, rect.top(), VertLineWidth(), rect.height() + HorzLineWidth()),
            gridLineColor_);
    }
    if (horizontal && HorzLineWidth() > 0) {
        // The horizontal line runs under the cell and on under the vertical line: for the same
        // cell, y = 44, x from 10 to 74.
        painter.fillRect(
            QRect(rect.left(), rect.bottom() + 1, rect.width() + VertLineWidth(), HorzLineWidth()),
            gridLineColor_);
    }
}

void TStringGrid::DrawCell(QPainter& canvas, int col, int row, QRect rect, TGridDrawState state) {
    if (defaultDrawing_) {
        // The text is inset 2 pixels from the left and top.
        DrawTextEx(canvas, Cells(col, row), rect.adjusted(2, 2, 0, 0), DT_SINGLELINE | DT_NOPREFIX);
    }
    // The handler runs after the default text, and also when default drawing is off.
    if (onDrawCell_) {
        onDrawCell_(canvas, col, row, rect, state);
    }
}

// The string grid: cells, sizes, the current cell, scrolling and geometry.

#include "platform/StringGrid.h"

#include <QScrollBar>

#include <algorithm>

// Cells are kept row-major, so the cell at (col, row) is at index row * colCount_ + col. There is
// one stored width per column, while every row shares defaultRowHeight_. setScrollBars and
// setOptions run last so that the bar policies and tracking match the initial fields.
TStringGrid::TStringGrid(QWidget* parent)
    : QAbstractScrollArea(parent),
      color_(palette().color(QPalette::Base)),
      fixedColor_(palette().color(QPalette::Button)) {
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(false);
    colWidths_.assign(static_cast<std::size_t>(colCount_), defaultColWidth_);
    cells_.assign(static_cast<std::size_t>(colCount_ * rowCount_), QString());
    setScrollBars(scrollBars_);
    setOptions(options_);
}

TStringGrid::~TStringGrid() = default;

// ---- cells and sizes ----

QString TStringGrid::Cells(int col, int row) const {
    if (col < 0 || col >= colCount_ || row < 0 || row >= rowCount_) {
        return {};
    }
    // With 5 columns, cell (2,3) is at 3*5+2 = 17.
    return cells_[static_cast<std::size_t>(row * colCount_ + col)];
}

void TStringGrid::setCells(int col, int row, const QString& text) {
    if (col < 0 || col >= colCount_ || row < 0 || row >= rowCount_) {
        return;
    }
    QString& cell = cells_[static_cast<std::size_t>(row * colCount_ + col)];
    // Equal text returns early, so no repaint is queued.
    if (cell == text) {
        return;
    }
    cell = text;
    // The current row is drawn as one band (goRowSelect, or an OnDrawCell
    // that reads the row's other cells), so a change to any of its cells can
    // change how all of them look, including cells whose text stays the same.
    if (row == row_) {
        InvalidateRow(row);
    } else {
        InvalidateCell(col, row);
    }
}

void TStringGrid::setColCount(int count) {
    // A count below 1 becomes 1, so the grid always has a cell.
    count = std::max(count, 1);
    if (count == colCount_) {
        return;
    }
    const int old = colCount_;
    colCount_ = count;
    SizeChanged(old, rowCount_);
}

void TStringGrid::setRowCount(int count) {
    count = std::max(count, 1);
    if (count == rowCount_) {
        return;
    }
    const int old = rowCount_;
    rowCount_ = count;
    SizeChanged(colCount_, old);
}

// Rebuilds the vector for the new shape and moves over only the overlap. For example, going from
// 3×4 to 2×5, cell (1,2) moves from index 2*3+1 = 7 to 2*2+1 = 5, column 2 is dropped and row 4
// starts empty.
void TStringGrid::SizeChanged(int oldColCount, int oldRowCount) {
    std::vector<QString> cells(static_cast<std::size_t>(colCount_ * rowCount_));
    for (int row = 0; row < std::min(rowCount_, oldRowCount); ++row) {
        for (int col = 0; col < std::min(colCount_, oldColCount); ++col) {
            cells[static_cast<std::size_t>(row * colCount_ + col)] =
                std::move(cells_[static_cast<std::size_t>(row * oldColCount + col)]);
        }
    }
    cells_ = std::move(cells);
    colWidths_.resize(static_cast<std::size_t>(colCount_), defaultColWidth_);
    // Fixed counts are capped at count-1 so that one scrollable column and one scrollable row stay
    // for the current cell. ClampCurrent needs the final counts, and UpdateScrollBars needs the
    // clamped origin.
    fixedCols_ = std::min(fixedCols_, colCount_ - 1);
    fixedRows_ = std::min(fixedRows_, rowCount_ - 1);
    ClampCurrent();
    UpdateScrollBars();
    InvalidateGrid();
}

void TStringGrid::setFixedCols(int count) {
    // The upper bound is never negative, since colCount_ is at least 1.
    fixedCols_ = std::clamp(count, 0, colCount_ - 1);
    ClampCurrent();
    UpdateScrollBars();
    InvalidateGrid();
}

void TStringGrid::setFixedRows(int count) {
    fixedRows_ = std::clamp(count, 0, rowCount_ - 1);
    ClampCurrent();
    UpdateScrollBars();
    InvalidateGrid();
}

void TStringGrid::setDefaultColWidth(int width) {
    defaultColWidth_ = std::max(width, 0);
    // Resets every column, discarding widths set one by one through setColWidths.
    colWidths_.assign(colWidths_.size(), defaultColWidth_);
    UpdateScrollBars();
    InvalidateGrid();
}

void TStringGrid::setDefaultRowHeight(int height) {
    defaultRowHeight_ = std::max(height, 0);
    UpdateScrollBars();
    PlaceEditor();
    InvalidateGrid();
}

// An out-of-range column reads as the default width.
int TStringGrid::ColWidths(int col) const {
    if (col < 0 || col >= colCount_) {
        return defaultColWidth_;
    }
    return colWidths_[static_cast<std::size_t>(col)];
}

void TStringGrid::setColWidths(int col, int width) {
    if (col < 0 || col >= colCount_) {
        return;
    }
    colWidths_[static_cast<std::size_t>(col)] = std::max(width, 0);
    UpdateScrollBars();
    PlaceEditor();
    InvalidateGrid();
}

// ---- current cell and scrolling ----

void TStringGrid::setCol(int col) {
    MoveCurrent(col, row_);
}

void TStringGrid::setRow(int row) {
    MoveCurrent(col_, row);
}

// Fixed cells and cells outside the grid are ignored. An open editor is closed before the move and
// reopened at the new cell, and currentCellChanged fires only for a real move.
void TStringGrid::MoveCurrent(int col, int row) {
    if (col < fixedCols_ || col >= colCount_ || row < fixedRows_ || row >= rowCount_) {
        return;
    }
    if (col == col_ && row == row_) {
        return;
    }
    const bool editing = EditorMode();
    HideEditor();
    col_ = col;
    row_ = row;
    ScrollInView(col, row);
    InvalidateGrid();
    if (editing) {
        ShowEditor();
    }
    emit currentCellChanged(col_, row_);
}

// Pulls the current cell and the scroll origin back into range after counts change. Unlike
// MoveCurrent, it neither scrolls to the cell nor reopens the editor.
void TStringGrid::ClampCurrent() {
    const int col = std::clamp(col_, fixedCols_, colCount_ - 1);
    const int row = std::clamp(row_, fixedRows_, rowCount_ - 1);
    // Taking the max keeps the clamp's upper bound at or above fixedRows_, so the range never
    // inverts.
    topRow_ = std::clamp(topRow_, fixedRows_, std::max(fixedRows_, LastTopRow()));
    leftCol_ = std::clamp(leftCol_, fixedCols_, std::max(fixedCols_, LastLeftCol()));
    if (col != col_ || row != row_) {
        HideEditor();
        col_ = col;
        row_ = row;
        emit currentCellChanged(col_, row_);
    }
}

void TStringGrid::setTopRow(int row) {
    row = std::clamp(row, fixedRows_, std::max(fixedRows_, LastTopRow()));
    if (row == topRow_) {
        return;
    }
    topRow_ = row;
    // The scroll bar counts only scrolled rows, so its value is topRow_ minus the fixed rows.
    verticalScrollBar()->setValue(topRow_ - fixedRows_);
    PlaceEditor();
    InvalidateGrid();
}

void TStringGrid::setLeftCol(int col) {
    col = std::clamp(col, fixedCols_, std::max(fixedCols_, LastLeftCol()));
    if (col == leftCol_) {
        return;
    }
    leftCol_ = col;
    horizontalScrollBar()->setValue(leftCol_ - fixedCols_);
    PlaceEditor();
    InvalidateGrid();
}

int TStringGrid::LastTopRow() const {
    int room = viewport()->height() - RowY(fixedRows_);
    int top = rowCount_;
    while (top > fixedRows_ && room >= defaultRowHeight_ + HorzLineWidth()) {
        room -= defaultRowHeight_ + HorzLineWidth();
        --top;
    }
    // When not one row fits, top stays rowCount_ and becomes the last row.
    return std::min(top, rowCount_ - 1);
}

int TStringGrid::LastLeftCol() const {
    int room = viewport()->width() - ColumnX(fixedCols_);
    int left = colCount_;
    // Same as LastTopRow, but each column uses its own width.
    while (left > fixedCols_ && room >= ColWidths(left - 1) + VertLineWidth()) {
        room -= ColWidths(left - 1) + VertLineWidth();
        --left;
    }
    return std::min(left, colCount_ - 1);
}

// Going up or left sets the origin directly. Going down or right steps one row or column at a
// time, stopping at the last origin, at an empty rect, or once the cell's far edge is inside the
// viewport.
void TStringGrid::ScrollInView(int col, int row) {
    if (row < topRow_) {
        setTopRow(row);
    } else {
        while (topRow_ < row && topRow_ < LastTopRow() && !CellRect(col_, row).isEmpty() &&
               CellRect(col_, row).bottom() >= viewport()->height()) {
            setTopRow(topRow_ + 1);
        }
    }
    if (col < leftCol_) {
        setLeftCol(col);
    } else {
        while (leftCol_ < col && leftCol_ < LastLeftCol() && !CellRect(col, row_).isEmpty() &&
               CellRect(col, row_).right() >= viewport()->width()) {
            setLeftCol(leftCol_ + 1);
        }
    }
}

void TStringGrid::UpdateScrollBars() {
    const int lastTop = std::max(fixedRows_, LastTopRow());
    const int lastLeft = std::max(fixedCols_, LastLeftCol());
    verticalScrollBar()->setRange(0, lastTop - fixedRows_);
    // The page step is the number of rows shown at the end. In the LastTopRow example, that is a
    // range of 0..15 and a step of 4.
    verticalScrollBar()->setPageStep(std::max(1, rowCount_ - lastTop));
    horizontalScrollBar()->setRange(0, lastLeft - fixedCols_);
    horizontalScrollBar()->setPageStep(std::max(1, colCount_ - lastLeft));
    // After a resize, the old origin may lie past the new last origin, so it is clamped here.
    topRow_ = std::clamp(topRow_, fixedRows_, lastTop);
    leftCol_ = std::clamp(leftCol_, fixedCols_, lastLeft);
    verticalScrollBar()->setValue(topRow_ - fixedRows_);
    horizontalScrollBar()->setValue(leftCol_ - fixedCols_);
}

// The pixel deltas are ignored, because the grid scrolls by whole rows and columns read back from
// the bar values.
void TStringGrid::scrollContentsBy(int, int) {
    topRow_ = fixedRows_ + verticalScrollBar()->value();
    leftCol_ = fixedCols_ + horizontalScrollBar()->value();
    PlaceEditor();
    InvalidateGrid();
}

void TStringGrid::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // A new size changes how many rows and columns fit, and with it the scroll ranges.
    UpdateScrollBars();
    PlaceEditor();
}

// ---- settings ----

void TStringGrid::setOptions(TGridOptions options) {
    options_ = options;
    // With tracking off, the bar's value, and so the grid, changes only when the thumb is
    // released.
    verticalScrollBar()->setTracking(options_.testFlag(goThumbTracking));
    horizontalScrollBar()->setTracking(options_.testFlag(goThumbTracking));
    if (!options_.testFlag(goEditing)) {
        HideEditor();
    }
    UpdateScrollBars();
    InvalidateGrid();
}

void TStringGrid::setColor(const QColor& color) {
    color_ = color;
    InvalidateGrid();
}

void TStringGrid::setFixedColor(const QColor& color) {
    fixedColor_ = color;
    InvalidateGrid();
}

void TStringGrid::setGridLineColor(const QColor& color) {
    gridLineColor_ = color;
    InvalidateGrid();
}

void TStringGrid::setDefaultDrawing(bool on) {
    defaultDrawing_ = on;
    InvalidateGrid();
}

void TStringGrid::setScrollBars(TScrollStyle style) {
    scrollBars_ = style;
    const bool vertical = style == ssVertical || style == ssBoth;
    const bool horizontal = style == ssHorizontal || style == ssBoth;
    // A bar that the style names still shows only when needed.
    setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

// ---- geometry ----

int TStringGrid::VertLineWidth() const {
    // Any vertical line option, fixed or not, adds the same spacing after every column.
    return (options_ & (goFixedVertLine | goVertLine)) ? GridLineWidth() : 0;
}

int TStringGrid::HorzLineWidth() const {
    return (options_ & (goFixedHorzLine | goHorzLine)) ? GridLineWidth() : 0;
}

// Left edge of a column in view, counting the fixed columns and then the
// scrolled ones from LeftCol.
int TStringGrid::ColumnX(int col) const {
    int x = 0;
    for (int c = 0; c < std::min(col, fixedCols_); ++c) {
        x += ColWidths(c) + VertLineWidth();
    }
    for (int c = leftCol_; c < col; ++c) {
        x += ColWidths(c) + VertLineWidth();
    }
    return x;
}

int TStringGrid::RowY(int row) const {
    // All rows share one height, so a count is enough. For example, with 1 fixed row, topRow_ 5
    // and row 7, 1+2 rows lie above, giving 3*19 = 57.
    const int rowsAbove = std::min(row, fixedRows_) + std::max(0, row - topRow_);
    return rowsAbove * (defaultRowHeight_ + HorzLineWidth());
}

QRect TStringGrid::CellRect(int col, int row) const {
    if (col < 0 || col >= colCount_ || row < 0 || row >= rowCount_) {
        return {};
    }
    // Cells scrolled out above or to the left give an empty rect. Cells past the viewport's far
    // edge still get a rect outside it.
    if ((col >= fixedCols_ && col < leftCol_) || (row >= fixedRows_ && row < topRow_)) {
        return {};
    }
    return {ColumnX(col), RowY(row), ColWidths(col), defaultRowHeight_};
}

QPoint TStringGrid::MouseCoord(QPoint pos) const {
    int foundCol = -1;
    for (int col = 0; col < colCount_; ++col) {
        // Columns are matched on a reference row: row 0 when there are fixed rows, otherwise the
        // top row. Each band also takes the grid line to its right.
        const QRect rect = CellRect(col, fixedRows_ > 0 ? 0 : topRow_);
        if (!rect.isEmpty() && pos.x() >= rect.left() &&
            pos.x() <= rect.right() + VertLineWidth()) {
            foundCol = col;
            break;
        }
    }
    int foundRow = -1;
    for (int row = 0; row < rowCount_; ++row) {
        const QRect rect = CellRect(foundCol < 0 ? 0 : foundCol, row);
        if (!rect.isEmpty() && pos.y() >= rect.top() &&
            pos.y() <= rect.bottom() + HorzLineWidth()) {
            foundRow = row;
            break;
        }
    }
    // A point outside every visible cell gives (-1,-1).
    if (foundCol < 0 || foundRow < 0) {
        return {-1, -1};
    }
    return {foundCol, foundRow};
}

void TStringGrid::InvalidateCell(int col, int row) {
    const QRect rect = CellRect(col, row);
    if (!rect.isEmpty()) {
        // The rect is widened by one line width so that the grid lines right of and below the cell
        // repaint too.
        viewport()->update(rect.adjusted(0, 0, GridLineWidth(), GridLineWidth()));
    }
}

void TStringGrid::InvalidateRow(int row) {
    for (int col = 0; col < colCount_; ++col) {
        InvalidateCell(col, row);
    }
}

void TStringGrid::InvalidateGrid() {
    viewport()->update();
}

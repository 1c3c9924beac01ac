#include "platform/StringGrid.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

#include "platform/DrawText.h"
#include "platform/InplaceEdit.h"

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
    return cells_[static_cast<std::size_t>(row * colCount_ + col)];
}

void TStringGrid::setCells(int col, int row, const QString& text) {
    if (col < 0 || col >= colCount_ || row < 0 || row >= rowCount_) {
        return;
    }
    QString& cell = cells_[static_cast<std::size_t>(row * colCount_ + col)];
    if (cell == text) {
        return;
    }
    cell = text;
    InvalidateCell(col, row);
}

void TStringGrid::setColCount(int count) {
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
    fixedCols_ = std::min(fixedCols_, colCount_ - 1);
    fixedRows_ = std::min(fixedRows_, rowCount_ - 1);
    ClampCurrent();
    UpdateScrollBars();
    InvalidateGrid();
}

void TStringGrid::setFixedCols(int count) {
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

void TStringGrid::ClampCurrent() {
    const int col = std::clamp(col_, fixedCols_, colCount_ - 1);
    const int row = std::clamp(row_, fixedRows_, rowCount_ - 1);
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
    return std::min(top, rowCount_ - 1);
}

int TStringGrid::LastLeftCol() const {
    int room = viewport()->width() - ColumnX(fixedCols_);
    int left = colCount_;
    while (left > fixedCols_ && room >= ColWidths(left - 1) + VertLineWidth()) {
        room -= ColWidths(left - 1) + VertLineWidth();
        --left;
    }
    return std::min(left, colCount_ - 1);
}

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
    verticalScrollBar()->setPageStep(std::max(1, rowCount_ - lastTop));
    horizontalScrollBar()->setRange(0, lastLeft - fixedCols_);
    horizontalScrollBar()->setPageStep(std::max(1, colCount_ - lastLeft));
    topRow_ = std::clamp(topRow_, fixedRows_, lastTop);
    leftCol_ = std::clamp(leftCol_, fixedCols_, lastLeft);
    verticalScrollBar()->setValue(topRow_ - fixedRows_);
    horizontalScrollBar()->setValue(leftCol_ - fixedCols_);
}

void TStringGrid::scrollContentsBy(int, int) {
    topRow_ = fixedRows_ + verticalScrollBar()->value();
    leftCol_ = fixedCols_ + horizontalScrollBar()->value();
    PlaceEditor();
    InvalidateGrid();
}

void TStringGrid::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
    PlaceEditor();
}

// ---- settings ----

void TStringGrid::setOptions(TGridOptions options) {
    options_ = options;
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
    setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

// ---- geometry ----

int TStringGrid::VertLineWidth() const {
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
    const int rowsAbove = std::min(row, fixedRows_) + std::max(0, row - topRow_);
    return rowsAbove * (defaultRowHeight_ + HorzLineWidth());
}

QRect TStringGrid::CellRect(int col, int row) const {
    if (col < 0 || col >= colCount_ || row < 0 || row >= rowCount_) {
        return {};
    }
    if ((col >= fixedCols_ && col < leftCol_) || (row >= fixedRows_ && row < topRow_)) {
        return {};
    }
    return {ColumnX(col), RowY(row), ColWidths(col), defaultRowHeight_};
}

QPoint TStringGrid::MouseCoord(QPoint pos) const {
    int foundCol = -1;
    for (int col = 0; col < colCount_; ++col) {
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
    if (foundCol < 0 || foundRow < 0) {
        return {-1, -1};
    }
    return {foundCol, foundRow};
}

void TStringGrid::InvalidateCell(int col, int row) {
    const QRect rect = CellRect(col, row);
    if (!rect.isEmpty()) {
        viewport()->update(rect.adjusted(0, 0, GridLineWidth(), GridLineWidth()));
    }
}

void TStringGrid::InvalidateGrid() {
    viewport()->update();
}

// ---- painting ----

namespace {

// The fixed indices, then the scrolled ones from `first` while they start
// inside the viewport.
template <typename StartsInView>
std::vector<int> VisibleIndices(int fixedCount, int first, int count, StartsInView startsInView) {
    std::vector<int> indices;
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
    if (col < fixedCols_ || row < fixedRows_) {
        state |= gdFixed;
        return state;
    }
    const bool current = col == col_ && row == row_;
    if (current || (options_.testFlag(goRowSelect) && row == row_)) {
        state |= gdSelected;
    }
    const bool focused = hasFocus() || (editor_ != nullptr && editor_->hasFocus());
    if (current && focused) {
        state |= gdFocused;
    }
    return state;
}

void TStringGrid::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const QRect area = viewport()->rect();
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
    painter.save();
    painter.setClipRect(rect);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::Text));
    if (defaultDrawing_) {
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
    const bool vertical = options_.testFlag(fixed ? goFixedVertLine : goVertLine);
    const bool horizontal = options_.testFlag(fixed ? goFixedHorzLine : goHorzLine);
    if (vertical && VertLineWidth() > 0) {
        painter.fillRect(
            QRect(rect.right() + 1, rect.top(), VertLineWidth(), rect.height() + HorzLineWidth()),
            gridLineColor_);
    }
    if (horizontal && HorzLineWidth() > 0) {
        painter.fillRect(
            QRect(rect.left(), rect.bottom() + 1, rect.width() + VertLineWidth(), HorzLineWidth()),
            gridLineColor_);
    }
}

void TStringGrid::DrawCell(QPainter& canvas, int col, int row, QRect rect, TGridDrawState state) {
    if (defaultDrawing_) {
        DrawTextEx(canvas, Cells(col, row), rect.adjusted(2, 2, 0, 0), DT_SINGLELINE | DT_NOPREFIX);
    }
    if (onDrawCell_) {
        onDrawCell_(canvas, col, row, rect, state);
    }
}

// ---- input ----

bool TStringGrid::MoveByKey(int key, Qt::KeyboardModifiers modifiers) {
    const int pageRows = std::max(1, LastTopRow() - fixedRows_ > 0
                                         ? (viewport()->height() - RowY(fixedRows_)) /
                                               std::max(1, defaultRowHeight_ + HorzLineWidth())
                                         : rowCount_);
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    switch (key) {
        case Qt::Key_Up:
            MoveCurrent(col_, row_ - 1);
            return true;
        case Qt::Key_Down:
            MoveCurrent(col_, row_ + 1);
            return true;
        case Qt::Key_Left:
            MoveCurrent(col_ - 1, row_);
            return true;
        case Qt::Key_Right:
            MoveCurrent(col_ + 1, row_);
            return true;
        case Qt::Key_PageUp:
            MoveCurrent(col_, std::max(fixedRows_, row_ - pageRows));
            return true;
        case Qt::Key_PageDown:
            MoveCurrent(col_, std::min(rowCount_ - 1, row_ + pageRows));
            return true;
        case Qt::Key_Home:
            MoveCurrent(ctrl ? col_ : fixedCols_, ctrl ? fixedRows_ : row_);
            return true;
        case Qt::Key_End:
            MoveCurrent(ctrl ? col_ : colCount_ - 1, ctrl ? rowCount_ - 1 : row_);
            return true;
        default:
            return false;
    }
}

void TStringGrid::keyPressEvent(QKeyEvent* event) {
    const bool editing = options_.testFlag(goEditing);
    switch (event->key()) {
        case Qt::Key_F2:
            if (editing) {
                setEditorMode(true);
                event->accept();
                return;
            }
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (editing) {
                setEditorMode(!EditorMode());
                event->accept();
                return;
            }
            break;
        case Qt::Key_Escape:
            if (EditorMode()) {
                // Escape takes the edit back.
                setCells(col_, row_, editStartText_);
                HideEditor();
                event->accept();
                return;
            }
            break;
        default:
            break;
    }
    if (MoveByKey(event->key(), event->modifiers())) {
        event->accept();
        return;
    }
    const QString text = event->text();
    if (EditorMode() && !text.isEmpty()) {
        QKeyEvent copy(event->type(), event->key(), event->modifiers(), text);
        QCoreApplication::sendEvent(editor_, &copy);
        event->accept();
        return;
    }
    if (editing && !EditorMode() && !text.isEmpty() && text.at(0) >= QLatin1Char(' ') &&
        CanEditShow()) {
        // Typing on a cell opens the editor with the typed text in place of the old.
        ShowEditor();
        if (EditorMode()) {
            QKeyEvent copy(event->type(), event->key(), event->modifiers(), text);
            QCoreApplication::sendEvent(editor_, &copy);
            event->accept();
            return;
        }
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void TStringGrid::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QPoint cell = MouseCoord(event->position().toPoint());
    if (cell.x() < fixedCols_ || cell.y() < fixedRows_) {
        return;
    }
    if (cell.x() == col_ && cell.y() == row_) {
        if (options_.testFlag(goEditing)) {
            ShowEditor();
        }
        return;
    }
    MoveCurrent(cell.x(), cell.y());
}

void TStringGrid::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    InvalidateCell(col_, row_);
}

void TStringGrid::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    InvalidateCell(col_, row_);
}

// ---- in-place editor ----

TInplaceEdit* TStringGrid::CreateEditor() {
    return new TInplaceEdit(*this);
}

QString TStringGrid::GetEditText(int col, int row) {
    return Cells(col, row);
}

void TStringGrid::SetEditText(int col, int row, const QString& value) {
    setCells(col, row, value);
}

bool TStringGrid::CanEditAcceptKey(QChar) {
    return true;
}

bool TStringGrid::CanEditModify() {
    return true;
}

bool TStringGrid::CanEditShow() {
    return options_.testFlag(goEditing) && !options_.testFlag(goRowSelect) && col_ >= fixedCols_ &&
           row_ >= fixedRows_;
}

bool TStringGrid::EditorMode() const {
    return editorShown_;
}

void TStringGrid::setEditorMode(bool on) {
    if (on) {
        ShowEditor();
    } else {
        HideEditor();
    }
}

void TStringGrid::ShowEditor() {
    if (editorShown_ || !CanEditShow()) {
        return;
    }
    ScrollInView(col_, row_);
    if (editor_ == nullptr) {
        editor_ = CreateEditor();
    }
    // GetEditText runs first: subclasses adapt the editor to the cell there.
    editStartText_ = GetEditText(col_, row_);
    SetEditorTextSilently(editStartText_);
    editor_->selectAll();
    editorShown_ = true;
    PlaceEditor();
    editor_->show();
    editor_->setFocus(Qt::OtherFocusReason);
    InvalidateCell(col_, row_);
}

void TStringGrid::HideEditor() {
    if (!editorShown_) {
        return;
    }
    editorShown_ = false;
    const bool hadFocus = editor_->hasFocus();
    editor_->hide();
    if (hadFocus) {
        setFocus(Qt::OtherFocusReason);
    }
    InvalidateCell(col_, row_);
}

void TStringGrid::SetEditorTextSilently(const QString& text) {
    if (editor_ == nullptr) {
        return;
    }
    fillingEditor_ = true;
    editor_->setPlainText(text);
    fillingEditor_ = false;
}

void TStringGrid::PlaceEditor() {
    if (!editorShown_ || editor_ == nullptr) {
        return;
    }
    const QRect rect = CellRect(col_, row_);
    if (rect.isEmpty()) {
        editor_->hide();
        return;
    }
    editor_->setGeometry(rect);
    editor_->show();
}

void TStringGrid::EditorTextChanged() {
    if (!fillingEditor_ && editorShown_) {
        SetEditText(col_, row_, editor_->Text());
    }
}

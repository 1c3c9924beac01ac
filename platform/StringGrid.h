#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QFlags>
#include <QRect>
#include <QString>

#include <functional>
#include <vector>

class QPainter;
class TInplaceEdit;

enum TGridOption : unsigned {
    goFixedVertLine = 1u << 0,
    goFixedHorzLine = 1u << 1,
    goVertLine = 1u << 2,
    goHorzLine = 1u << 3,
    goRangeSelect = 1u << 4,
    goDrawFocusSelected = 1u << 5,
    goRowMoving = 1u << 6,  // kept as a setting; rows are not dragged
    goEditing = 1u << 7,
    goRowSelect = 1u << 8,
    goThumbTracking = 1u << 9,
};
using TGridOptions = QFlags<TGridOption>;
Q_DECLARE_OPERATORS_FOR_FLAGS(TGridOptions)

enum TGridDrawStateFlag : unsigned {
    gdSelected = 1u << 0,
    gdFocused = 1u << 1,
    gdFixed = 1u << 2,
};
using TGridDrawState = QFlags<TGridDrawStateFlag>;
Q_DECLARE_OPERATORS_FOR_FLAGS(TGridDrawState)

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

// A grid of text cells that paints every cell itself, so that subclasses
// decide exactly what a cell looks like (DrawCell). Rows [0, FixedRows) and
// columns [0, FixedCols) are fixed: they stay in view and cannot become
// current. The current cell (Col, Row) moves with the mouse and the arrow
// keys. With goEditing an in-place editor opens on the current cell (F2,
// Enter, a click on the current cell, or typing); it stores its text into the
// cell on every change, through the hooks below.
class TStringGrid : public QAbstractScrollArea {
    Q_OBJECT

public:
    using DrawCellHandler = std::function<void(QPainter& canvas, int col, int row,
                                               const QRect& rect, TGridDrawState state)>;

    explicit TStringGrid(QWidget* parent = nullptr);
    ~TStringGrid() override;
    TStringGrid(const TStringGrid&) = delete;
    TStringGrid& operator=(const TStringGrid&) = delete;

    // Cells outside the grid read as empty; writes to them are ignored.
    [[nodiscard]] QString Cells(int col, int row) const;
    void setCells(int col, int row, const QString& text);

    [[nodiscard]] int ColCount() const { return colCount_; }
    void setColCount(int count);
    [[nodiscard]] int RowCount() const { return rowCount_; }
    void setRowCount(int count);
    [[nodiscard]] int FixedCols() const { return fixedCols_; }
    void setFixedCols(int count);
    [[nodiscard]] int FixedRows() const { return fixedRows_; }
    void setFixedRows(int count);

    [[nodiscard]] int DefaultColWidth() const { return defaultColWidth_; }
    void setDefaultColWidth(int width);
    [[nodiscard]] int DefaultRowHeight() const { return defaultRowHeight_; }
    void setDefaultRowHeight(int height);
    [[nodiscard]] int ColWidths(int col) const;
    void setColWidths(int col, int width);
    [[nodiscard]] int GridLineWidth() const { return 1; }

    // The current cell. Setting it to a fixed or missing cell is ignored.
    [[nodiscard]] int Col() const { return col_; }
    void setCol(int col);
    [[nodiscard]] int Row() const { return row_; }
    void setRow(int row);
    // First scrollable row / column in view.
    [[nodiscard]] int TopRow() const { return topRow_; }
    void setTopRow(int row);
    [[nodiscard]] int LeftCol() const { return leftCol_; }
    void setLeftCol(int col);

    [[nodiscard]] TGridOptions Options() const { return options_; }
    void setOptions(TGridOptions options);
    [[nodiscard]] QColor Color() const { return color_; }
    void setColor(const QColor& color);
    [[nodiscard]] QColor FixedColor() const { return fixedColor_; }
    void setFixedColor(const QColor& color);
    [[nodiscard]] QColor GridLineColor() const { return gridLineColor_; }
    void setGridLineColor(const QColor& color);
    [[nodiscard]] bool DefaultDrawing() const { return defaultDrawing_; }
    void setDefaultDrawing(bool on);
    [[nodiscard]] TScrollStyle ScrollBars() const { return scrollBars_; }
    void setScrollBars(TScrollStyle style);

    // Called for every painted cell after the grid's own drawing of it.
    [[nodiscard]] const DrawCellHandler& OnDrawCell() const { return onDrawCell_; }
    void setOnDrawCell(DrawCellHandler handler) { onDrawCell_ = std::move(handler); }

    // Rectangle of a cell in viewport coordinates, without its grid lines;
    // empty for a cell that does not exist or is scrolled out at the top or left.
    [[nodiscard]] QRect CellRect(int col, int row) const;
    // Cell under a viewport point; {-1, -1} when there is none.
    [[nodiscard]] QPoint MouseCoord(QPoint pos) const;

    [[nodiscard]] bool EditorMode() const;
    void setEditorMode(bool on);
    [[nodiscard]] TInplaceEdit* InplaceEditor() const { return editor_; }

    void InvalidateCell(int col, int row);
    void InvalidateRow(int row);
    void InvalidateGrid();

signals:
    void currentCellChanged(int col, int row);

protected:
    // Paints one cell. The canvas already holds the grid's font, the text
    // colour and, with DefaultDrawing, the background fill of the cell's state.
    virtual void DrawCell(QPainter& canvas, int col, int row, QRect rect, TGridDrawState state);
    // After ColCount or RowCount changed; resizes the cell store.
    virtual void SizeChanged(int oldColCount, int oldRowCount);

    // In-place editor hooks.
    [[nodiscard]] virtual TInplaceEdit* CreateEditor();
    [[nodiscard]] virtual QString GetEditText(int col, int row);
    virtual void SetEditText(int col, int row, const QString& value);
    [[nodiscard]] virtual bool CanEditAcceptKey(QChar key);
    [[nodiscard]] virtual bool CanEditModify();
    [[nodiscard]] virtual bool CanEditShow();
    void ShowEditor();
    void HideEditor();
    // Puts text into the open editor without storing it into the cell.
    void SetEditorTextSilently(const QString& text);

    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    friend class TInplaceEdit;

    [[nodiscard]] TGridDrawState StateOf(int col, int row) const;
    void PaintCell(QPainter& painter, int col, int row, QRect rect);
    void PaintLines(QPainter& painter, int col, int row, QRect rect);
    [[nodiscard]] int VertLineWidth() const;
    [[nodiscard]] int HorzLineWidth() const;
    [[nodiscard]] int ColumnX(int col) const;
    [[nodiscard]] int RowY(int row) const;
    [[nodiscard]] int LastTopRow() const;
    [[nodiscard]] int LastLeftCol() const;
    void MoveCurrent(int col, int row);
    void ScrollInView(int col, int row);
    void ClampCurrent();
    void UpdateScrollBars();
    void PlaceEditor();
    void EditorTextChanged();
    bool MoveByKey(int key, Qt::KeyboardModifiers modifiers);

    std::vector<QString> cells_;  // row-major, colCount_ * rowCount_
    std::vector<int> colWidths_;
    int colCount_ = 5;
    int rowCount_ = 5;
    int fixedCols_ = 1;
    int fixedRows_ = 1;
    int defaultColWidth_ = 64;
    int defaultRowHeight_ = 24;
    int col_ = 1;
    int row_ = 1;
    int topRow_ = 1;
    int leftCol_ = 1;
    TGridOptions options_ =
        goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect;
    QColor color_;
    QColor fixedColor_;
    QColor gridLineColor_{192, 192, 192};
    bool defaultDrawing_ = true;
    TScrollStyle scrollBars_ = ssBoth;
    DrawCellHandler onDrawCell_;
    TInplaceEdit* editor_ = nullptr;  // child of the viewport, created on first use
    bool editorShown_ = false;
    bool fillingEditor_ = false;
    QString editStartText_;  // what the open editor started with, for Escape
};

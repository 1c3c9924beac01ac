#pragma once

#include <QColor>

#include <memory>

#include "components/GridColumns.h"
#include "platform/Font.h"
#include "platform/StringGrid.h"

class TInplaceEditEx;

enum TGridStyle { gsNormal, gsStriped };

// A string grid whose columns carry their own settings (GridColumns, one
// item per column, kept in step with ColCount) and which draws every cell
// from them:
// - a fixed cell in the column's FixCellFont, its background left as the
//   grid filled it; an empty cell of row 0 shows the column's Caption;
// - a data cell filled with CellColor, in the column's Font, its text
//   through FormatCell when the column has a DisplayMask;
// - the text inset by 3 pixels (fixed) or 2 pixels (data), aligned as the
//   column says, top-aligned, wrapped when the column's Wordwrap is on.
// OnDrawCell runs after that with the inset rectangle (the whole cell when
// the column has no item or DefaultDrawing is off).
//
// The in-place editor (TInplaceEditEx) takes the column's font, colour, IME
// mode, MultiLine and Wordwrap. dtInteger columns accept only integer text;
// a column with CanEdit off refuses every change.
class TStringGridEx : public TStringGrid {
    Q_OBJECT

public:
    explicit TStringGridEx(QWidget* parent = nullptr);
    ~TStringGridEx() override;

    [[nodiscard]] TGridColumns& GridColumns() { return *columns_; }
    [[nodiscard]] const TGridColumns& GridColumns() const { return *columns_; }
    // The column's item, or nullptr for a column beyond the last item.
    [[nodiscard]] TGridColumn* Column(int col) const;

    [[nodiscard]] TGridStyle GridStyle() const { return gridStyle_; }
    void setGridStyle(TGridStyle style);
    [[nodiscard]] QColor StripeColor() const { return stripeColor_; }
    void setStripeColor(const QColor& color);

    // The grid's own font and text colour, which new columns copy.
    [[nodiscard]] TFont GridFont() const;
    void setGridFont(const TFont& font);

    // Background of a data cell: in gsStriped style StripeColor for even rows
    // and the grid's Color for odd ones; in gsNormal the column's Color.
    [[nodiscard]] QColor CellColor(int col, int row) const;

protected:
    void DrawCell(QPainter& canvas, int col, int row, QRect rect, TGridDrawState state) override;
    // Draws the cell from its column's settings. Leaves rect as the text
    // rectangle, or untouched when the column has no item.
    void DrawDefaultCell(QPainter& canvas, int col, int row, QRect& rect, TGridDrawState state);
    void SizeChanged(int oldColCount, int oldRowCount) override;

    [[nodiscard]] TInplaceEdit* CreateEditor() override;
    [[nodiscard]] QString GetEditText(int col, int row) override;
    void SetEditText(int col, int row, const QString& value) override;
    [[nodiscard]] bool CanEditAcceptKey(QChar key) override;
    [[nodiscard]] bool CanEditModify() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    [[nodiscard]] TInplaceEditEx* EditorEx() const;
    void StoreInteger(int col, int row, const QString& value);

    std::unique_ptr<TGridColumns> columns_;
    TGridStyle gridStyle_ = gsNormal;
    QColor stripeColor_;
};

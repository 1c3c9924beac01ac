/*
 * Draws and edits the extended grid from its per-column settings. SizeChanged keeps GridColumns at
 * one item per column before the base grid reacts to a resize. Column maps an index to its item or
 * nullptr, and the drawing and editing overrides fall back to grid-wide values on nullptr.
 * DrawCell paints through DrawDefaultCell and then OnDrawCell. GetEditText sets the in-place
 * editor up from the column before returning the base text, and SetEditText routes dtInteger
 * columns through StoreInteger.
 */
#include "components/StringGridEx.h"

#include <QKeyEvent>
#include <QPainter>
#include <QTextCursor>

#include "components/CellFormat.h"
#include "components/InplaceEditEx.h"
#include "platform/DrawText.h"

namespace {

unsigned AlignmentFlags(TAlignment alignment) {
    switch (alignment) {
        case taRightJustify:
            return DT_RIGHT;
        case taCenter:
            return DT_CENTER;
        case taLeftJustify:
            break;
    }
    return DT_LEFT;
}

// Both parts of the TFont are set, so the text drawn next takes the font's colour as well as its
// face.
void SelectFont(QPainter& canvas, const TFont& font) {
    canvas.setFont(font.font);
    canvas.setPen(font.color);
}

}  // namespace

TStringGridEx::TStringGridEx(QWidget* parent)
    : TStringGrid(parent), columns_(std::make_unique<TGridColumns>(*this)), stripeColor_(Color()) {
    setDefaultRowHeight(20);
    // The base grid starts with a different column count, so this both sets
    // four columns and creates their four items.
    setColCount(4);
    if (GridColumns().Count() != ColCount()) {
        SizeChanged(ColCount(), RowCount());
    }
}

TStringGridEx::~TStringGridEx() = default;

TGridColumn* TStringGridEx::Column(int col) const {
    // Bounded by the item count rather than ColCount; the two can differ until SizeChanged has
    // run.
    if (col < 0 || col >= columns_->Count()) {
        return nullptr;
    }
    return &columns_->Items(col);
}

void TStringGridEx::setGridStyle(TGridStyle style) {
    // An unchanged value skips the repaint.
    if (style != gridStyle_) {
        gridStyle_ = style;
        InvalidateGrid();
    }
}

void TStringGridEx::setStripeColor(const QColor& color) {
    if (color != stripeColor_) {
        stripeColor_ = color;
        InvalidateGrid();
    }
}

TFont TStringGridEx::GridFont() const {
    // Read back from the widget font and the palette's Text colour, the two places setGridFont
    // writes.
    return TFont{font(), palette().color(QPalette::Text)};
}

void TStringGridEx::setGridFont(const TFont& font) {
    setFont(font.font);
    QPalette colours = palette();
    colours.setColor(QPalette::Text, font.color);
    setPalette(colours);
}

QColor TStringGridEx::CellColor(int col, int row) const {
    if (gridStyle_ == gsStriped) {
        // Rows count from 0, fixed rows included: rows 0 and 2 get StripeColor, and rows 1 and 3
        // get Color. The column's own Color is ignored in this style.
        return row % 2 == 0 ? stripeColor_ : Color();
    }
    const TGridColumn* column = Column(col);
    return column != nullptr ? column->Color() : Color();
}

// ---- drawing ----

void TStringGridEx::DrawCell(QPainter& canvas, int col, int row, QRect rect, TGridDrawState state) {
    // rect is this call's own copy, so the inset DrawDefaultCell makes reaches OnDrawCell but not
    // the caller.
    if (DefaultDrawing()) {
        DrawDefaultCell(canvas, col, row, rect, state);
    }
    if (OnDrawCell()) {
        OnDrawCell()(canvas, col, row, rect, state);
    }
}

void TStringGridEx::DrawDefaultCell(QPainter& canvas, int col, int row, QRect& rect,
                                    TGridDrawState state) {
    QString text = Cells(col, row);
    const TGridColumn* column = Column(col);
    // A column without an item is not drawn at all, not even its background.
    if (column == nullptr) {
        return;
    }
    const bool fixed = state.testFlag(gdFixed);
    if (fixed) {
        SelectFont(canvas, column->FixCellFont());
        if (text.isEmpty() && row == 0) {
            text = column->Caption();
        }
    } else {
        // Only data cells are filled here; a fixed cell keeps the background the grid gave it.
        canvas.fillRect(rect, CellColor(col, row));
        SelectFont(canvas, column->Font());
        // An empty data cell and every fixed cell skip the mask.
        if (!text.isEmpty() && !column->DisplayMask().isEmpty()) {
            text = FormatCell(text, column->DisplayMask());
        }
    }
    const int inset = fixed ? 3 : 2;
    // Example: an 80×20 data cell becomes a 76×16 text area at (2,2); a fixed one becomes 74×14 at
    // (3,3).
    rect.adjust(inset, inset, -inset, -inset);
    unsigned flags = DT_EDITCONTROL | AlignmentFlags(column->Alignment());
    if (column->Wordwrap()) {
        flags |= DT_WORDBREAK;
    }
    DrawTextEx(canvas, text, rect, flags);
}

void TStringGridEx::SizeChanged(int oldColCount, int oldRowCount) {
    // Without this, each Add or Delete would set ColCount to the interim item count, e.g. 5 while
    // growing from 4 to 7 columns.
    columns_->synchronizing_ = false;
    while (columns_->Count() < ColCount()) {
        columns_->Add();
    }
    while (columns_->Count() > ColCount()) {
        // Items go from the end, so the surviving columns keep their settings at the same index.
        columns_->Delete(columns_->Count() - 1);
    }
    columns_->synchronizing_ = true;
    // The base grid runs only once there is an item for every column.
    TStringGrid::SizeChanged(oldColCount, oldRowCount);
}

// ---- editing ----

TInplaceEdit* TStringGridEx::CreateEditor() {
    return new TInplaceEditEx(*this);
}

TInplaceEditEx* TStringGridEx::EditorEx() const {
    // The cast holds only as long as every editor comes from CreateEditor.
    return static_cast<TInplaceEditEx*>(InplaceEditor());
}

QString TStringGridEx::GetEditText(int col, int row) {
    TInplaceEditEx* editor = EditorEx();
    if (editor != nullptr) {
        const TGridColumn* column = Column(col);
        // Without an item, the editor takes the grid font, imClose, a single line and no wrap.
        const TFont font = column != nullptr ? column->Font() : GridFont();
        editor->setImeMode(column != nullptr ? column->ImeMode() : imClose);
        editor->setFont(font.font);
        editor->setMultiLine(column != nullptr && column->MultiLine());
        editor->setWordWrap(column != nullptr && column->Wordwrap());
        QPalette colours = editor->palette();
        // Uses the background the cell is drawn with, stripes included, so editing does not change
        // the cell's colour.
        colours.setColor(QPalette::Base, CellColor(col, row));
        colours.setColor(QPalette::Text, font.color);
        editor->setPalette(colours);
    }
    return TStringGrid::GetEditText(col, row);
}

void TStringGridEx::SetEditText(int col, int row, const QString& value) {
    const TGridColumn* column = Column(col);
    if (column != nullptr && column->DataType() == dtInteger) {
        StoreInteger(col, row, value);
        return;
    }
    TStringGrid::SetEditText(col, row, value);
}

void TStringGridEx::StoreInteger(int col, int row, const QString& value) {
    // A lone minus, as typed before any digit, is stored as "-0" rather than refused.
    if (value == QStringLiteral("-")) {
        TStringGrid::SetEditText(col, row, QStringLiteral("-0"));
        return;
    }
    // Emptying the cell is allowed.
    if (value.isEmpty()) {
        TStringGrid::SetEditText(col, row, QString());
        return;
    }
    if (const std::optional<int> number = ParseInteger(value)) {
        // The cell keeps the number as QString::number writes it, not as it was typed.
        TStringGrid::SetEditText(col, row, QString::number(*number));
        return;
    }
    // Not an integer: the edit is undone without a word, the caret one
    // position before where the refused change left it.
    TInplaceEdit* editor = InplaceEditor();
    if (editor != nullptr) {
        const int caret = editor->SelStart();
        SetEditorTextSilently(Cells(col, row));
        // Example: a refused change that left the caret at 2 puts it back at 1; a caret at 0 stays
        // at 0.
        editor->setSelStart(std::max(0, caret - 1));
    }
}

bool TStringGridEx::CanEditAcceptKey(QChar key) {
    const TGridColumn* column = Column(Col());
    if (column == nullptr || column->DataType() != dtInteger) {
        return true;
    }
    const char16_t c = key.unicode();
    // Codes up to 0x20 pass, so control keys and the space get through; whether '+', '-' or '.'
    // make an integer is left to StoreInteger.
    return c <= 0x20 || c == u'+' || c == u'-' || c == u'.' || (c >= u'0' && c <= u'9');
}

bool TStringGridEx::CanEditModify() {
    const TGridColumn* column = Column(Col());
    // A column without an item stays editable.
    return column == nullptr || column->CanEdit();
}

void TStringGridEx::keyPressEvent(QKeyEvent* event) {
    const TGridColumn* column = Column(Col());
    const int key = event->key();
    // The key and the column are taken before the base grid handles the key, so they belong to the
    // cell it was pressed in.
    const bool settlesCaret = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_F2;
    TStringGrid::keyPressEvent(event);
    if (settlesCaret && column != nullptr && column->MultiLine() && InplaceEditor() != nullptr) {
        TInplaceEdit* editor = InplaceEditor();
        // Once Enter or F2 has left an editor open on a multi-line column, the caret starts after
        // the last character rather than at the point the base grid chose.
        editor->moveCursor(QTextCursor::End);
    }
}

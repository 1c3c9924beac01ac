/*
 * Holds the columns of a string grid as collection items: a new column copies the grid's colour
 * and font, and each setter stores its value and calls Changed, the alignment, colour, caption and
 * word-wrap ones only on a real change, the font ones every time. TGridColumns creates and casts
 * its items as TGridColumn, and Update repaints the grid.
 */
#include "components/GridColumns.h"

#include "components/StringGridEx.h"

TGridColumn::TGridColumn(TGridColumns& columns)
    : TCollectionItem(columns),
      color_(columns.Grid().Color()),
      fixCellFont_(columns.Grid().GridFont()),
      font_(columns.Grid().GridFont()) {}

void TGridColumn::setAlignment(TAlignment alignment) {
    if (alignment != alignment_) {
        alignment_ = alignment;
        Changed();
    }
}

void TGridColumn::setColor(const QColor& color) {
    if (color != color_) {
        color_ = color;
        Changed();
    }
}

void TGridColumn::setCaption(const QString& caption) {
    // An empty caption is stored as one space, so setting "" twice calls Changed once.
    const QString stored = caption.isEmpty() ? QStringLiteral(" ") : caption;
    if (stored != caption_) {
        caption_ = stored;
        Changed();
    }
}

void TGridColumn::setFixCellFont(const TFont& font) {
    fixCellFont_ = font;
    Changed();
}

void TGridColumn::setFont(const TFont& font) {
    font_ = font;
    Changed();
}

void TGridColumn::setWordwrap(bool on) {
    if (on != wordwrap_) {
        wordwrap_ = on;
        Changed();
    }
}

TGridColumn& TGridColumns::Items(int index) const {
    return static_cast<TGridColumn&>(Item(index));
}

TGridColumn& TGridColumns::Add() {
    return static_cast<TGridColumn&>(TCollection::Add());
}

std::unique_ptr<TCollectionItem> TGridColumns::CreateItem() {
    return std::make_unique<TGridColumn>(*this);
}

void TGridColumns::Update(TCollectionItem* item) {
    // Only a change to the whole collection (null item) while synchronizing resizes the grid's
    // columns to the item count.
    if (item == nullptr && synchronizing_ && Count() != grid_.ColCount()) {
        grid_.setColCount(Count());
    }
    grid_.InvalidateGrid();
}

/*
 * Sets up and draws the condition grid and takes rows out of it. SetUp fixes a header row plus
 * kMaxConditions rows and gives each column its width, fonts and alignment from kColumns.
 * ShowMailboxColumn lends part of the keyword column's width to the mailbox column. DrawCell
 * paints the rows whose keyword is not blank, and RemoveRow shifts rows up.
 */
#include "app/ConditionGrid.h"

#include <QPainter>

#include <array>

#include "components/StringGridEx.h"
#include "core/pass/ConditionLayout.h"
#include "platform/DrawText.h"
#include "platform/Fonts.h"
#include "platform/TColor.h"

namespace condition_grid {

namespace {

const QColor kLime(0, 255, 0);

struct ColumnLook {
    const char* caption;
    int width;
    TAlignment alignment;
    const QString& captionFont;
};

// Indexed by column number, so its order must match kKeywordCol and kMailboxCol as
// ShowMailboxColumn uses them.
const std::array<ColumnLook, kConditionColumns> kColumns{{
    {"キーワード", 382, taLeftJustify, fonts::kPGothic},
    {"件名", 50, taCenter, fonts::kPGothic},
    {"差出人", 46, taCenter, fonts::kGothic},
    {"本文", 39, taCenter, fonts::kGothic},
    {"処理", 67, taCenter, fonts::kGothic},
    // Shown with several mailboxes, taking its width from the keyword's.
    {"メールボックス", 0, taCenter, fonts::kGothic},
}};
// Taken from the keyword column while the mailbox column shows: 382 becomes 282, and the total
// width stays the same.
constexpr int kMailboxColumnWidth = 100;

// Strips what the original trimming took for blanks: every character up to
// U+0020 at either end. The full-width space stays.
QString TrimControls(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    // Example: " \tabc\n" becomes "abc", while U+3000 is above 0x20 and stays.
    while (first < last && text.at(first).unicode() <= 0x20) {
        ++first;
    }
    while (last > first && text.at(last - 1).unicode() <= 0x20) {
        --last;
    }
    return text.mid(first, last - first);
}

void ClearRow(TStringGrid& grid, int row) {
    for (int col = 0; col < kConditionColumns; ++col) {
        grid.setCells(col, row, QString());
    }
}

}  // namespace

void SetUp(TStringGridEx& grid, const QColor& text) {
    grid.setColor(Qt::black);
    grid.setGridFont(TFont{fonts::Make(fonts::kGothic, 12), text});
    grid.setFrameShape(QFrame::NoFrame);
    grid.setColCount(kConditionColumns);
    grid.setFixedCols(0);
    grid.setRowCount(1 + kMaxConditions);
    grid.setFixedRows(1);
    grid.setDefaultRowHeight(17);
    grid.setOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRowSelect |
                    goRowMoving | goThumbTracking);
    grid.setScrollBars(ssVertical);
    grid.setStripeColor(ColorFromTColor(14811135));
    grid.setGridStyle(gsNormal);
    for (int col = 0; col < kConditionColumns; ++col) {
        const ColumnLook& look = kColumns[static_cast<std::size_t>(col)];
        TGridColumn& column = grid.GridColumns().Items(col);
        grid.setColWidths(col, look.width);
        column.setColor(Qt::black);
        column.setFont(TFont{fonts::Make(fonts::kMincho, 12), kLime});
        column.setFixCellFont(TFont{fonts::Make(look.captionFont, 12), text});
        column.setDataType(dtString);
        column.setCanEdit(true);
        column.setImeMode(imDisable);
        column.setAlignment(look.alignment);
        column.setCaption(QString::fromUtf8(look.caption));
    }
}

void ShowMailboxColumn(TStringGridEx& grid, bool shown) {
    const int width = shown ? kMailboxColumnWidth : 0;
    // The width is always computed from the fixed kColumns value, so calling this twice with true
    // does not shrink the keyword column twice.
    grid.setColWidths(kKeywordCol, kColumns[kKeywordCol].width - width);
    grid.setColWidths(kMailboxCol, width);
}

void DrawCell(QPainter& Canvas, const TStringGrid& grid, int ACol, int ARow, const QRect& Rect) {
    // Only column 0's text decides the look, so every cell of a row is painted alike. A row with a
    // blank keyword keeps the painter's current pen and font.
    if (!TrimControls(grid.Cells(0, ARow)).isEmpty()) {
        // The fill reaches 2 pixels past the cell rectangle on every side.
        const QRect band = Rect.adjusted(-2, -2, 2, 2);
        QFont font = Canvas.font();
        const bool current = ARow == grid.Row();
        Canvas.fillRect(band, current ? kLime : QColor(Qt::black));
        Canvas.setPen(current ? QColor(Qt::black) : kLime);
        font.setBold(current);
        font.setItalic(false);
        font.setUnderline(false);
        font.setStrikeOut(false);
        Canvas.setFont(font);
    }
    // The keyword column is drawn left-aligned and the rest centred, whatever alignment each
    // column was given.
    DrawTextEx(Canvas, grid.Cells(ACol, ARow), Rect, ACol == 0 ? DT_LEFT : DT_CENTER);
}

void RemoveRow(TStringGrid& grid, int current) {
    // Example: with rows 1 to 4, removing row 2 copies row 3 into 2 and row 4 into 3, then clears
    // row 4.
    ClearRow(grid, current);
    for (int row = current + 1; row < grid.RowCount(); ++row) {
        for (int col = 0; col < kConditionColumns; ++col) {
            grid.setCells(col, row - 1, grid.Cells(col, row));
        }
    }
    ClearRow(grid, grid.RowCount() - 1);
}

}  // namespace condition_grid

#pragma once

#include <QColor>

class QPainter;
class QRect;
class TStringGrid;
class TStringGridEx;

// The condition list's grid: its columns, captions, fonts and colours, how a
// row is drawn and how one is taken out.
namespace condition_grid {

// `text` is the window's text colour, for the captions.
void SetUp(TStringGridEx& grid, const QColor& text);
// The column of the mailbox a row is limited to, shown with several
// mailboxes.
void ShowMailboxColumn(TStringGridEx& grid, bool shown);
// A row that holds a condition is drawn lime on black, the current one
// inverted and bold.
void DrawCell(QPainter& canvas, const TStringGrid& grid, int col, int row, const QRect& rect);
// The rows below move up one; the last row is left empty.
void RemoveRow(TStringGrid& grid, int row);

}  // namespace condition_grid

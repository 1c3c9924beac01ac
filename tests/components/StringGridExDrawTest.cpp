/*
 * Checks pixel by pixel how TStringGridEx paints its cells. Each test paints the grid with Painted
 * or PaintedCell and compares it with DrawnCell, the same cell drawn by hand with DrawTextEx using
 * the background, font, inset and flags the grid is expected to use. Several tests first assert
 * that the expected image differs from a simpler drawing, so a match cannot come from a blank or
 * unaffected cell. HandlerRectTest instead records the rectangles the grid hands to its OnDrawCell
 * handler.
 */
#include <QPainter>

#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "components/StringGridEx.h"
#include "platform/DrawText.h"
#include "tests/components/GridImages.h"

namespace {

using gridtest::DrawnCell;
using gridtest::Painted;
using gridtest::PaintedCell;

// Three distinct colours let each test tell which of grid, stripe or column colour filled a cell.
const QColor kGridColour(20, 40, 60);
const QColor kStripeColour(225, 255, 255);
const QColor kColumnColour(200, 0, 0);

// A fixed family and pixel size give the grid and the hand drawing the same font; TFont pairs the
// QFont with its pen colour.
TFont BigFont(const QColor& colour) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(14);
    return TFont{font, colour};
}

class GridDrawTest : public ::testing::Test {
protected:
    GridDrawTest() {
        grid.resize(420, 200);
        grid.setColor(kGridColour);
        grid.setColCount(3);
        grid.setRowCount(4);
        // No fixed columns, so only row 0 is a fixed caption row and every column has data cells.
        grid.setFixedCols(0);
        for (int col = 0; col < grid.ColCount(); ++col) {
            grid.setColWidths(col, 120);
        }
    }

    TGridColumn& Column(int col) { return grid.GridColumns().Items(col); }

    TStringGridEx grid;
};

TEST_F(GridDrawTest, EmptyCaptionCellShowsTheCaptionInTheFixedCellFont) {
    Column(0).setFixCellFont(BigFont(Qt::darkBlue));
    Column(0).setCaption(QStringLiteral("Key"));
    Column(0).setAlignment(taCenter);
    const QSize size = grid.CellRect(0, 0).size();
    // Fixed cells draw their text inset by 3 pixels, and taCenter turns into DT_CENTER.
    const QImage expected = DrawnCell(size, grid.FixedColor(), BigFont(Qt::darkBlue),
                                      QStringLiteral("Key"), 3, DT_EDITCONTROL | DT_CENTER);
    // Without the caption the cell would look different, so the match below really shows the
    // caption.
    ASSERT_NE(expected, DrawnCell(size, grid.FixedColor(), BigFont(Qt::darkBlue), {}, 3, 0));
    EXPECT_EQ(PaintedCell(grid, 0, 0), expected);
}

TEST_F(GridDrawTest, TextOfACaptionCellWinsOverTheCaption) {
    Column(1).setFixCellFont(BigFont(Qt::black));
    Column(1).setCaption(QStringLiteral("Caption"));
    grid.setCells(1, 0, QStringLiteral("Own"));
    const QImage expected = DrawnCell(grid.CellRect(1, 0).size(), grid.FixedColor(),
                                      BigFont(Qt::black), QStringLiteral("Own"), 3, DT_EDITCONTROL);
    EXPECT_EQ(PaintedCell(grid, 1, 0), expected);
}

// Clearing the caption stores a single space, not an empty string.
TEST_F(GridDrawTest, EmptyCaptionIsKeptAsOneSpace) {
    Column(2).setCaption(QStringLiteral("x"));
    Column(2).setCaption(QString());
    EXPECT_EQ(Column(2).Caption(), QStringLiteral(" "));
}

TEST_F(GridDrawTest, DataCellInColumnFontAndColourAligned) {
    Column(2).setFont(BigFont(Qt::yellow));
    Column(2).setColor(kColumnColour);
    Column(2).setAlignment(taRightJustify);
    grid.setCells(2, 2, QStringLiteral("right"));
    // Data cells are inset by 2 pixels, take the column colour as background, and taRightJustify
    // turns into DT_RIGHT.
    const QImage expected =
        DrawnCell(grid.CellRect(2, 2).size(), kColumnColour, BigFont(Qt::yellow),
                  QStringLiteral("right"), 2, DT_EDITCONTROL | DT_RIGHT);
    EXPECT_EQ(PaintedCell(grid, 2, 2), expected);
}

TEST_F(GridDrawTest, WordwrapBreaksLongText) {
    // A 60-pixel row leaves room for the wrapped lines to show.
    grid.setDefaultRowHeight(60);
    Column(1).setFont(BigFont(Qt::darkBlue));
    Column(1).setWordwrap(true);
    const QString text = QStringLiteral("several words that cannot fit");
    grid.setCells(1, 2, text);
    const QSize size = grid.CellRect(1, 2).size();
    const QImage expected = DrawnCell(size, Column(1).Color(), BigFont(Qt::darkBlue), text, 2,
                                      DT_EDITCONTROL | DT_WORDBREAK);
    // Proves that the text is too long for one line, so only word breaking gives the expected
    // image.
    ASSERT_NE(expected,
              DrawnCell(size, Column(1).Color(), BigFont(Qt::darkBlue), text, 2, DT_EDITCONTROL));
    EXPECT_EQ(PaintedCell(grid, 1, 2), expected);
}

// style and row choose the case; expected is the background colour the cell should have.
struct StripeCase {
    const char* name;
    TGridStyle style;
    int row;
    QColor expected;
};

class StripeTest : public GridDrawTest, public ::testing::WithParamInterface<StripeCase> {};

TEST_P(StripeTest, BackgroundOfEmptyDataCell) {
    grid.setStripeColor(kStripeColour);
    for (int col = 0; col < grid.ColCount(); ++col) {
        Column(col).setColor(kColumnColour);
    }
    grid.setGridStyle(GetParam().style);
    const QImage image = Painted(grid);
    const QRect cell = grid.CellRect(2, GetParam().row);
    // Column 2 is not the current column, so no cell state colours it.
    EXPECT_EQ(QColor(image.pixel(cell.center())), GetParam().expected);
    // The bottom-right pixel checks that the fill reaches the last pixel of the cell, not just its
    // middle.
    EXPECT_EQ(QColor(image.pixel(cell.bottomRight())), GetParam().expected);
}

// gsStriped paints odd rows in the grid colour and even rows in the stripe colour, overriding the
// column colour; gsNormal keeps the column colour on every row.
INSTANTIATE_TEST_SUITE_P(
    Rows, StripeTest,
    ::testing::Values(StripeCase{"StripedOddRowHasGridColour", gsStriped, 1, kGridColour},
                      StripeCase{"StripedEvenRowHasStripeColour", gsStriped, 2, kStripeColour},
                      StripeCase{"NormalOddRowHasColumnColour", gsNormal, 1, kColumnColour},
                      StripeCase{"NormalEvenRowHasColumnColour", gsNormal, 2, kColumnColour}),
    [](const auto& info) { return std::string(info.param.name); });

// A fresh grid is used so the fixture's own colour settings do not mask the default.
TEST_F(GridDrawTest, StripeColourStartsAsTheGridColour) {
    TStringGridEx fresh;
    EXPECT_EQ(fresh.StripeColor(), fresh.Color());
}

struct MaskCase {
    const char* name;
    const char* cell;
    const char* shown;
};

class DisplayMaskTest : public GridDrawTest, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(DisplayMaskTest, DataCellDrawnThroughTheMask) {
    Column(1).setFont(BigFont(Qt::darkBlue));
    // With mask "00.00", a number goes through number formatting ("-12.5" to "-12.50") and other
    // text through the edit mask ("12AB" to "12.__").
    Column(1).setDisplayMask(QStringLiteral("00.00"));
    grid.setCells(1, 2, QString::fromUtf8(GetParam().cell));
    const QString shown = QString::fromUtf8(GetParam().shown);
    const QSize size = grid.CellRect(1, 2).size();
    const QImage expected =
        DrawnCell(size, Column(1).Color(), BigFont(Qt::darkBlue), shown, 2, DT_EDITCONTROL);
    const QImage blank = DrawnCell(size, Column(1).Color(), BigFont(Qt::darkBlue), {}, 2, 0);
    // The drawn text must differ from a blank cell exactly when there is text to show.
    EXPECT_EQ(expected == blank, shown.isEmpty());
    EXPECT_EQ(PaintedCell(grid, 1, 2), expected);
    // The mask only changes what is drawn; the stored cell text stays as set.
    EXPECT_EQ(grid.Cells(1, 2), QString::fromUtf8(GetParam().cell));
}

INSTANTIATE_TEST_SUITE_P(Cells, DisplayMaskTest,
                         ::testing::Values(MaskCase{"NumberThroughNumberFormat", "-12.5", "-12.50"},
                                           MaskCase{"OtherTextThroughEditMask", "12AB", "12.__"},
                                           MaskCase{"EmptyStaysEmpty", "", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the rectangle the draw-cell handler receives ----

class HandlerRectTest : public GridDrawTest {
protected:
    // The handler captures the local map by reference, so it is removed before returning; a later
    // paint would otherwise write into a map that no longer exists.
    std::map<std::pair<int, int>, QRect> Received() {
        std::map<std::pair<int, int>, QRect> received;
        grid.setOnDrawCell([&](QPainter&, int col, int row, const QRect& rect, TGridDrawState) {
            received[{col, row}] = rect;
        });
        (void)Painted(grid);
        grid.setOnDrawCell({});
        return received;
    }
};

// The default drawing fills a border first and passes the handler the inner rect: 2 pixels in for
// data cells, 3 for fixed cells.
TEST_F(HandlerRectTest, InsetByTwoForDataAndThreeForFixedCells) {
    auto received = Received();
    EXPECT_EQ(received.at({1, 2}), grid.CellRect(1, 2).adjusted(2, 2, -2, -2));
    EXPECT_EQ(received.at({1, 0}), grid.CellRect(1, 0).adjusted(3, 3, -3, -3));
}

// With default drawing off the grid paints no border, so the handler gets the whole cell, fixed or
// not.
TEST_F(HandlerRectTest, WholeCellWithoutDefaultDrawing) {
    grid.setDefaultDrawing(false);
    auto received = Received();
    EXPECT_EQ(received.at({1, 2}), grid.CellRect(1, 2));
    EXPECT_EQ(received.at({0, 0}), grid.CellRect(0, 0));
}

TEST_F(HandlerRectTest, ColumnWithoutItemGetsWholeCellAndNoText) {
    grid.setCells(2, 2, QStringLiteral("XX"));
    grid.GridColumns().BeginUpdate();
    // Between BeginUpdate and EndUpdate the column item is gone while ColCount is still 3, so
    // column 2 is painted with no item: the handler gets the whole rect and the cell shows grid
    // colour without its "XX". EndUpdate then brings ColCount down to 2.
    grid.GridColumns().Delete(2);
    ASSERT_EQ(grid.ColCount(), 3);
    auto received = Received();
    EXPECT_EQ(received.at({2, 2}), grid.CellRect(2, 2));
    EXPECT_EQ(PaintedCell(grid, 2, 2),
              DrawnCell(grid.CellRect(2, 2).size(), kGridColour, grid.GridFont(), {}, 0, 0));
    grid.GridColumns().EndUpdate();
    EXPECT_EQ(grid.ColCount(), 2);
}

TEST_F(HandlerRectTest, HandlerPaintsOverTheDefaultDrawing) {
    grid.setCells(1, 2, QStringLiteral("text"));
    // The handler runs after the default drawing and fills only the inset rect it is given.
    grid.setOnDrawCell([](QPainter& canvas, int, int, const QRect& rect, TGridDrawState) {
        canvas.fillRect(rect, Qt::green);
    });
    const QImage image = Painted(grid);
    EXPECT_EQ(QColor(image.pixel(grid.CellRect(1, 2).center())), QColor(Qt::green));
    // The 2-pixel border that the default drawing filled stays in the cell colour.
    EXPECT_EQ(QColor(image.pixel(grid.CellRect(1, 2).topLeft())), Column(1).Color());
}

}  // namespace

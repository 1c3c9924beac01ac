/*
 * Checks that a TStringGridEx's column count and its GridColumns collection stay in step in both
 * directions: changing the count adds or removes items at the end, while adding or deleting items
 * changes the count. Between BeginUpdate and EndUpdate, the count follows only when the update
 * ends. New items take their colour and font from the grid. Cell text survives added columns but
 * is gone once its column is removed.
 */
#include <gtest/gtest.h>

#include "components/StringGridEx.h"

namespace {

TEST(GridColumnsTest, NewGridHasFourColumnsWithAnItemEach) {
    TStringGridEx grid;
    EXPECT_EQ(grid.ColCount(), 4);
    EXPECT_EQ(grid.GridColumns().Count(), 4);
    EXPECT_EQ(grid.DefaultRowHeight(), 20);
    EXPECT_EQ(&grid.GridColumns().Owner(), &grid);
}

// Growing from 4 to 6 appends items with empty captions and keeps the existing ones. Shrinking to
// 3 removes items from the end, so item 1 keeps "second".
TEST(GridColumnsTest, ColumnCountChangesAddAndRemoveItemsAtTheEnd) {
    TStringGridEx grid;
    grid.GridColumns().Items(1).setCaption(QStringLiteral("second"));
    grid.GridColumns().Items(3).setCaption(QStringLiteral("fourth"));

    grid.setColCount(6);
    ASSERT_EQ(grid.GridColumns().Count(), 6);
    EXPECT_EQ(grid.GridColumns().Items(1).Caption(), QStringLiteral("second"));
    EXPECT_EQ(grid.GridColumns().Items(5).Caption(), QString());

    grid.setColCount(3);
    ASSERT_EQ(grid.GridColumns().Count(), 3);
    EXPECT_EQ(grid.GridColumns().Items(1).Caption(), QStringLiteral("second"));
}

// Add takes the count from 4 to 5 and Delete brings it back to 4. The two Adds inside BeginUpdate
// leave it at 4 until EndUpdate raises it to 6.
TEST(GridColumnsTest, ItemChangesSetTheColumnCount) {
    TStringGridEx grid;
    grid.GridColumns().Add();
    EXPECT_EQ(grid.ColCount(), 5);
    grid.GridColumns().Delete(0);
    EXPECT_EQ(grid.ColCount(), 4);
    grid.GridColumns().BeginUpdate();
    grid.GridColumns().Add();
    grid.GridColumns().Add();
    EXPECT_EQ(grid.ColCount(), 4);
    grid.GridColumns().EndUpdate();
    EXPECT_EQ(grid.ColCount(), 6);
}

// Text in column 3 survives an added column. After shrinking to 3 columns, column 3 no longer
// exists and reading it returns an empty string.
TEST(GridColumnsTest, CellsKeepTheirTextWhenColumnsAreAdded) {
    TStringGridEx grid;
    grid.setCells(3, 2, QStringLiteral("kept"));
    grid.GridColumns().Add();
    EXPECT_EQ(grid.Cells(3, 2), QStringLiteral("kept"));
    grid.setColCount(3);
    EXPECT_EQ(grid.Cells(3, 2), QString());
}

// A new item copies the grid's colour and font, and its fixed-cell font equals that font. The
// remaining properties are checked against their defaults.
TEST(GridColumnsTest, NewItemTakesTheGridsColourAndFont) {
    TStringGridEx grid;
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPixelSize(17);
    grid.setColor(QColor(1, 2, 3));
    grid.setGridFont(TFont{font, QColor(4, 5, 6)});
    TGridColumn& column = grid.GridColumns().Add();

    EXPECT_EQ(column.Color(), QColor(1, 2, 3));
    EXPECT_EQ(column.Font(), (TFont{font, QColor(4, 5, 6)}));
    EXPECT_EQ(column.FixCellFont(), column.Font());
    EXPECT_EQ(column.Alignment(), taLeftJustify);
    EXPECT_TRUE(column.CanEdit());
    EXPECT_EQ(column.DataType(), dtString);
    EXPECT_EQ(column.ImeMode(), imDisable);
    EXPECT_FALSE(column.MultiLine());
    EXPECT_FALSE(column.Wordwrap());
}

}  // namespace

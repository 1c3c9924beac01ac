/*
 * Drives a shown TStringGridEx with real mouse clicks and key presses and checks which cell
 * becomes current and which rows scroll into view. Each test gets a fresh grid from the fixture,
 * and Click turns a column and row into a left click at the centre of that cell's CellRect on the
 * viewport. The tests read Col, Row, TopRow and CellRect, and expect CellRect to be empty for a
 * row scrolled out of view.
 */
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "components/StringGridEx.h"

namespace {

// 3 columns, 30 rows of 20 pixels in a viewport that shows about ten.
class GridNavigationTest : public ::testing::Test {
protected:
    GridNavigationTest() {
        grid.setColCount(3);
        grid.setRowCount(30);
        grid.resize(300, 230);
        grid.show();
        // Clicks and key presses go to a laid-out window only after it is exposed, and CellRect
        // only then matches what is on screen.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&grid));
    }

    void Click(int col, int row) {
        // Positions are in viewport coordinates, as CellRect gives them, so only a cell in view
        // can be clicked this way.
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.CellRect(col, row).center());
    }

    TStringGridEx grid;
};

TEST_F(GridNavigationTest, ClickMakesADataCellCurrent) {
    // The spy records each currentCellChanged emission; argument 1 is read as the new row, and a
    // single click must emit exactly once.
    QSignalSpy changes(&grid, &TStringGrid::currentCellChanged);
    Click(2, 3);
    EXPECT_EQ(grid.Col(), 2);
    EXPECT_EQ(grid.Row(), 3);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(1).toInt(), 3);
}

TEST_F(GridNavigationTest, ClickOnAFixedCellChangesNothing) {
    // Column 0 and row 0 are fixed cells, so neither click moves the current cell away from its
    // start at (1,1).
    Click(0, 4);
    Click(2, 0);
    EXPECT_EQ(grid.Col(), 1);
    EXPECT_EQ(grid.Row(), 1);
}

TEST_F(GridNavigationTest, ArrowKeysStopAtTheEdgesOfTheDataCells) {
    // From (1,1), the first data cell, Up and Left have nowhere to go.
    QTest::keyClick(&grid, Qt::Key_Up);
    QTest::keyClick(&grid, Qt::Key_Left);
    EXPECT_EQ(grid.Row(), 1);
    EXPECT_EQ(grid.Col(), 1);
    // Ctrl+End reaches row 29, the last of rows 0 to 29, so the Down after it tests the lower
    // edge.
    QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(&grid, Qt::Key_Down);
    EXPECT_EQ(grid.Row(), 29);
}

TEST_F(GridNavigationTest, CurrentRowIsScrolledIntoView) {
    // Twenty Downs from row 1 give row 21, well past the ten or so rows the 230-pixel viewport
    // holds, so the grid has to scroll.
    for (int i = 0; i < 20; ++i) {
        QTest::keyClick(&grid, Qt::Key_Down);
    }
    ASSERT_EQ(grid.Row(), 21);
    const QRect rect = grid.CellRect(1, 21);
    ASSERT_FALSE(rect.isEmpty());
    EXPECT_LE(rect.bottom(), grid.viewport()->height());
    EXPECT_GT(grid.TopRow(), 1);
    // The caption row stays in view while the rows scroll.
    EXPECT_EQ(grid.CellRect(1, 0).top(), 0);

    QTest::keyClick(&grid, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(grid.Row(), 1);
    EXPECT_EQ(grid.TopRow(), 1);
}

TEST_F(GridNavigationTest, ScrollBarMovesTheRows) {
    ASSERT_GT(grid.verticalScrollBar()->maximum(), 0);
    // A value of 5 scrolls five data rows off: TopRow becomes 1 + 5 = 6 and row 5 gets an empty
    // rect.
    grid.verticalScrollBar()->setValue(5);
    EXPECT_EQ(grid.TopRow(), 6);
    EXPECT_TRUE(grid.CellRect(1, 5).isEmpty());
    // The first shown data row starts right under the caption row, one pixel of gap after it,
    // since QRect::bottom is the last pixel inside the rect.
    EXPECT_EQ(grid.CellRect(1, 6).top(), grid.CellRect(1, 0).bottom() + 2);
    grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
    EXPECT_LE(grid.CellRect(1, 29).bottom(), grid.viewport()->height());
}

}  // namespace

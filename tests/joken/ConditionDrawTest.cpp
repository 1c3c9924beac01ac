#include <QImage>
#include <QScrollBar>
#include <QTest>

#include "components/StringGridEx.h"
#include "platform/Fonts.h"
#include "tests/components/GridImages.h"
#include "tests/joken/ConditionFixture.h"

namespace {

using gridtest::DrawnCell;
using gridtest::PaintedCell;
using gridtest::ShownCell;

const QColor kLime(0, 255, 0);

// The condition page as it is painted, starting from an empty list.
class ConditionLookTest : public ConditionTest {
protected:
    TStringGridEx& Grid() { return *w().sgeJokenItiran; }

    // A condition cell as the list shows it: a band over the whole cell,
    // the text in the column's Mincho font inset by 2 pixels, top-aligned.
    QImage ConditionCell(int col, int row, bool current) {
        QFont font = fonts::Make(fonts::kMincho, 12);
        font.setBold(current);
        const TFont look{font, current ? QColor(Qt::black) : kLime};
        return DrawnCell(Grid().CellRect(col, row).size(), current ? kLime : QColor(Qt::black),
                         look, Grid().Cells(col, row), 2, col == 0 ? DT_LEFT : DT_CENTER);
    }

    QImage BlankCell(int col, int row) {
        return DrawnCell(Grid().CellRect(col, row).size(), Qt::black, {}, {}, 0, 0);
    }

    // Lets the window repaint what the last changes updated, without asking
    // for any further painting: true once it shows the cell as `expected`.
    bool ShownAfterUpdates(int col, int row, const QImage& expected) {
        return QTest::qWaitFor([&] { return ShownCell(Grid(), col, row) == expected; }, 5000);
    }
};

class ConditionDrawTest : public ConditionLookTest {
protected:
    void SetUp() override {
        ConditionLookTest::SetUp();
        Add(QStringLiteral("一番目 first"), "110", 1);
        Add(QStringLiteral("二番目"), "011", 2);
    }
};

// The window's own painting, not a grab that paints the whole grid again: the
// empty cells of the row must change with the cells that got text.
TEST_F(ConditionLookTest, FirstConditionIsAWholeLimeBandOnTheWindow) {
    ASSERT_TRUE(ShownAfterUpdates(2, 1, BlankCell(2, 1)));
    ASSERT_EQ(Grid().Row(), 1) << "the first row is current before the first condition";

    Add(QStringLiteral("請求書"), "100", 1);

    ASSERT_TRUE(ShownAfterUpdates(0, 1, ConditionCell(0, 1, true)));
    for (int col = 1; col < 5; ++col) {
        const QImage shown = ShownCell(Grid(), col, 1);
        EXPECT_EQ(shown, ConditionCell(col, 1, true))
            << "column " << col << ", corner " << QColor(shown.pixel(0, 0)).name().toStdString();
    }
}

TEST_F(ConditionLookTest, DeletingTheCurrentConditionLeavesNoBandOnTheWindow) {
    Add(QStringLiteral("請求書"), "110", 1);
    // The whole band on the window, whatever the addition repainted.
    Grid().viewport()->update();
    ASSERT_TRUE(ShownAfterUpdates(3, 1, ConditionCell(3, 1, true)));

    w().bJokenDel->click();

    ASSERT_TRUE(ShownAfterUpdates(0, 1, BlankCell(0, 1)));
    for (int col = 1; col < 5; ++col) {
        const QImage shown = ShownCell(Grid(), col, 1);
        EXPECT_EQ(shown, BlankCell(col, 1))
            << "column " << col << ", corner " << QColor(shown.pixel(0, 0)).name().toStdString();
    }
}

TEST_F(ConditionDrawTest, CurrentConditionIsALimeBandWithBlackBoldText) {
    ASSERT_EQ(Grid().Row(), 2);
    for (int col = 0; col < 5; ++col) {
        const QImage expected = ConditionCell(col, 2, true);
        EXPECT_EQ(PaintedCell(Grid(), col, 2), expected) << "column " << col;
    }
    const QImage painted = PaintedCell(Grid(), 0, 2);
    EXPECT_EQ(QColor(painted.pixel(0, 0)), kLime);
}

TEST_F(ConditionDrawTest, OtherConditionsAreBlackBandsWithLimeText) {
    for (int col = 0; col < 5; ++col) {
        EXPECT_EQ(PaintedCell(Grid(), col, 1), ConditionCell(col, 1, false)) << "column " << col;
    }
    // The text is really there: a black cell alone would not match.
    EXPECT_NE(ConditionCell(0, 1, false),
              DrawnCell(Grid().CellRect(0, 1).size(), Qt::black, {}, {}, 0, 0));
}

TEST_F(ConditionDrawTest, MakingAnotherRowCurrentMovesTheBand) {
    Grid().setRow(1);
    EXPECT_EQ(PaintedCell(Grid(), 0, 1), ConditionCell(0, 1, true));
    EXPECT_EQ(PaintedCell(Grid(), 0, 2), ConditionCell(0, 2, false));
}

TEST_F(ConditionDrawTest, EmptyRowsStayBlackEvenWhenCurrent) {
    Grid().setRow(5);
    const QImage blank = DrawnCell(Grid().CellRect(0, 5).size(), Qt::black, {}, {}, 0, 0);
    EXPECT_EQ(PaintedCell(Grid(), 0, 5), blank);
    EXPECT_EQ(PaintedCell(Grid(), 0, 6), blank);
}

TEST_F(ConditionDrawTest, CaptionRowShowsTheColumnCaptions) {
    const QColor windowText = w().palette().color(QPalette::WindowText);
    struct Caption {
        int col;
        const QString& font;
        const char* text;
    };
    for (const Caption& c :
         {Caption{0, fonts::kPGothic, "キーワード"}, Caption{1, fonts::kPGothic, "件名"},
          Caption{4, fonts::kGothic, "処理"}}) {
        const QImage expected =
            DrawnCell(Grid().CellRect(c.col, 0).size(), Grid().FixedColor(),
                      TFont{fonts::Make(c.font, 12), windowText}, QString::fromUtf8(c.text), 3,
                      DT_EDITCONTROL | (c.col == 0 ? DT_LEFT : DT_CENTER));
        EXPECT_EQ(PaintedCell(Grid(), c.col, 0), expected) << "column " << c.col;
    }
}

TEST_F(ConditionDrawTest, ColumnsFitTheGridWidth) {
    const int widths[] = {382, 50, 46, 39, 67};
    for (int col = 0; col < 5; ++col) {
        EXPECT_EQ(Grid().CellRect(col, 1).width(), widths[col]);
    }
    // All eleven rows fit without a scroll bar.
    EXPECT_LT(Grid().CellRect(0, 10).bottom(), Grid().viewport()->height());
    EXPECT_FALSE(Grid().verticalScrollBar()->isVisible());
}

}  // namespace

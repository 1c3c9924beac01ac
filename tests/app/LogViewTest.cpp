/*
 * Checks TLogView, the job log's widget, in a real QApplication. The parameterised cases hold its
 * block and character counts to a text document's and check that the text round-trips. Other tests
 * cover appending, which follows the end only while the view is at the bottom, and selection with
 * mouse clicks, Ctrl+C and Ctrl+A. A last test checks that long lines scroll sideways and that
 * showNewestLines returns to the left edge.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QTest>

#include "platform/LogView.h"

namespace {

// The counts follow a text document's, which the settings code compares to
// tell whether the log changed since it was loaded or saved.
struct CountCase {
    const char* name;
    QString text;
    int blocks;
    // One more than the visible characters, counting the final paragraph end: "" gives 1, "abc"
    // gives 4, "a\nbc" gives 5 and "a\n" gives 3.
    qsizetype characters;
};

class LogViewCounts : public testing::TestWithParam<CountCase> {};

TEST_P(LogViewCounts, MatchATextDocumentsAndRoundTrip) {
    TLogView view;
    view.setPlainText(GetParam().text);
    EXPECT_EQ(view.blockCount(), GetParam().blocks);
    EXPECT_EQ(view.characterCount(), GetParam().characters);
    EXPECT_EQ(view.toPlainText(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Texts, LogViewCounts,
                         testing::Values(CountCase{"Empty", "", 1, 1},
                                         CountCase{"OneLine", "abc", 1, 4},
                                         CountCase{"TwoLines", "a\nbc", 2, 5},
                                         CountCase{"TrailingBreakIsAnEmptyLine", "a\n", 2, 3},
                                         CountCase{"Japanese", "通知\n削除", 2, 6}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LogView, AppendAddsLinesAndFollowsTheEnd) {
    TLogView view;
    // The fixed height lets 101 lines overflow the viewport, so the scroll bar's maximum is above
    // zero and following the end can be told from staying at the top.
    view.resize(200, 60);
    view.appendPlainText(QStringLiteral("first"));
    EXPECT_EQ(view.toPlainText(), QStringLiteral("first"));
    for (int i = 0; i < 100; ++i) {
        view.appendPlainText(QString::number(i));
    }
    EXPECT_EQ(view.blockCount(), 101);
    // A value equal to the maximum means the view followed each append down to the last line.
    EXPECT_EQ(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
    EXPECT_GT(view.verticalScrollBar()->maximum(), 0);

    // Scrolled back, a new line does not pull the view away.
    view.verticalScrollBar()->setValue(0);
    view.appendPlainText(QStringLiteral("late"));
    EXPECT_EQ(view.verticalScrollBar()->value(), 0);
    // An empty view still has one empty block, as for empty text in the counts above.
    view.clear();
    EXPECT_EQ(view.toPlainText(), QString());
    EXPECT_EQ(view.blockCount(), 1);
}

TEST(LogView, SelectedLinesAreCopiedWithCtrlC) {
    TLogView view;
    view.resize(300, 200);
    view.setPlainText(QStringLiteral("one\ntwo\nthree"));
    // A click at half a row lands in line one and a shift-click at one and a half rows lands in
    // line two, extending the selection across both.
    const int row = view.fontMetrics().height();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(10, row / 2));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ShiftModifier,
                      QPoint(10, row + row / 2));
    // Lines in the selected text are joined with a plain '\n', the same text that Ctrl+C puts on
    // the clipboard.
    EXPECT_EQ(view.selectedText(), QStringLiteral("one\ntwo"));
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("one\ntwo"));

    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(view.selectedText(), QStringLiteral("one\ntwo\nthree"));
    // A click below the last line clears the selection.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(10, 10 * row));
    EXPECT_FALSE(view.hasSelection());
}

TEST(LogView, LongLinesScrollSidewaysInsteadOfWrapping) {
    TLogView view;
    view.resize(200, 100);
    // A single line of 300 characters is wider than 200 pixels, so there is something to scroll
    // sideways.
    view.setPlainText(QString(300, QLatin1Char('x')));
    EXPECT_GT(view.horizontalScrollBar()->maximum(), 0);
    view.horizontalScrollBar()->setValue(50);
    // Besides showing the end, showNewestLines resets the horizontal scroll to the left edge, 50
    // back to 0.
    view.showNewestLines();
    EXPECT_EQ(view.horizontalScrollBar()->value(), 0);
}

}  // namespace

// The QApplication must exist before any widget or the clipboard is used, so it is made before the
// tests run.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

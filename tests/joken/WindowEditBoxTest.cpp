/*
 * Checks that Return, Down or Up in a main-window edit box moves the focus to the expected
 * neighbour. Each EditMove picks the start and target widgets through functions called on the
 * running test's window, and says whether the settings page must be shown first.
 */
#include <QApplication>
#include <QTest>

#include <functional>

#include "tests/joken/ConditionFixture.h"

namespace {

using Pick = std::function<QWidget*(TfrmVestrelMain&)>;

struct EditMove {
    const char* name;
    Pick from;
    Qt::Key key;
    Pick to;
    // When true, TabSheet2 is made current first, since a box on a page that is not shown cannot
    // take the focus.
    bool settingsPage;
};

// The window's edit boxes move the focus in its tab order.
class WindowEditBoxTest : public ConditionTest, public ::testing::WithParamInterface<EditMove> {};

TEST_P(WindowEditBoxTest, KeyMovesToTheNeighbourInTabOrder) {
    const EditMove& c = GetParam();
    if (c.settingsPage) {
        w().PageControl1->setCurrentWidget(w().TabSheet2);
    }
    QWidget* from = c.from(w());
    from->setFocus();
    // Waits up to a second for the focus to arrive, so a failed wait stops the case instead of
    // sending the key to a widget without focus.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == from; }, 1000));
    QTest::keyClick(from, c.key);
    EXPECT_EQ(QApplication::focusWidget(), c.to(w()));
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, WindowEditBoxTest,
    ::testing::Values(EditMove{"EnterFromKeywordToSubjectBox", [](auto& w) { return w.eKeyword; },
                               Qt::Key_Return, [](auto& w) { return w.chk1; }, false},
                      EditMove{"DownFromSmtpToPop3", [](auto& w) { return w.eSMTP; }, Qt::Key_Down,
                               [](auto& w) { return w.ePOP3; }, true},
                      EditMove{"UpFromPop3ToSmtp", [](auto& w) { return w.ePOP3; }, Qt::Key_Up,
                               [](auto& w) { return w.eSMTP; }, true},
                      EditMove{"EnterFromSend1ToSend2", [](auto& w) { return w.eSend1; },
                               Qt::Key_Return, [](auto& w) { return w.eSend2; }, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

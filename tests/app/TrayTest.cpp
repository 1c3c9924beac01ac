// The tray icon through the real window: its menu follows the buttons' rules,
// its lamp and tooltip follow the watch, and closing the window while
// monitoring can leave it in the tray.

#include <QAction>
#include <QCoreApplication>
#include <QPlainTextEdit>

#include "app/TrayIcon.h"
#include "tests/app/WindowFixture.h"

namespace {

// Enabled flags of the four tray actions, so one assert compares the whole menu; PrintTo lets
// gtest print a mismatch.
struct MenuState {
    bool start, stop, checkNow, quit;
    bool operator==(const MenuState&) const = default;
};

MenuState MenuOf(TrayIcon& tray) {
    return {tray.startAction->isEnabled(), tray.stopAction->isEnabled(),
            tray.checkNowAction->isEnabled(), tray.quitAction->isEnabled()};
}

void PrintTo(const MenuState& s, std::ostream* out) {
    *out << "start " << s.start << " stop " << s.stop << " checkNow " << s.checkNow << " quit "
         << s.quit;
}

class TrayTest : public WindowTest {
protected:
    TrayIcon& tray() { return window_controls::Tray(w()); }
    // The tests count passes by how often this text appears in reLog: one failed login per pass.
    [[nodiscard]] long LoginFailures() {
        return w().reLog->toPlainText().count(QStringLiteral("POP3ログイン失敗"));
    }
    // Starts monitoring from the tray menu; returns when it has stopped.
    void StartFromTheTray() {
        tray().startAction->trigger();
        QCoreApplication::processEvents();
    }
};

// Each pass fails its login, so the count of failures tells which pass has run.
TEST_F(TrayTest, TheMenuFollowsTheButtonsAndTheLampTheWatch) {
    FillValidSettings();  // every pass fails at once
    int closedCalls = 0;
    w().closed = [&] { ++closedCalls; };
    EXPECT_EQ(MenuOf(tray()), (MenuState{true, false, false, true}));
    EXPECT_EQ(tray().Lamp(), LampState::Stopped);
    EXPECT_EQ(tray().ToolTip(), QStringLiteral("オルベリン　停止中"));

    // The first pass flips the menu, each checkNow forces one more pass, the third failure shows
    // trouble, and a No to stop leaves the fixture to end the run.
    RunMonitoring(
        {{"first pass", [&] { return WaitingAfterPass(); },
          [&] {
              EXPECT_EQ(MenuOf(tray()), (MenuState{false, true, true, false}));
              EXPECT_EQ(tray().Lamp(), LampState::Watching);
              EXPECT_TRUE(
                  tray().ToolTip().startsWith(QStringLiteral("オルベリン　待機中\n次のチェック: ")))
                  << tray().ToolTip().toStdString();
              // The visible window and zero closed calls in the next step show the quit was
              // refused.
              tray().quitAction->trigger();  // refused while monitoring, as F12 is
              tray().checkNowAction->trigger();
          }},
         {"checked now", [&] { return WaitingAfterPass() && LoginFailures() == 2; },
          [&] {
              EXPECT_TRUE(w().isVisible()) << "not closed while monitoring";
              EXPECT_EQ(closedCalls, 0);
              tray().checkNowAction->trigger();
          }},
         {"in trouble", [&] { return WaitingAfterPass() && LoginFailures() == 3; },
          [&] {
              EXPECT_EQ(tray().Lamp(), LampState::Trouble);
              EXPECT_TRUE(
                  tray().ToolTip().contains(QStringLiteral("チェックが3回続けて失敗しています")))
                  << tray().ToolTip().toStdString();
              // Answered No, so that it is the question that shows the
              // command reached the stop button.
              boxes_.answers[kStopQuestion] = msgbox::kNo;
              tray().stopAction->trigger();
          }},
         {"asked to stop", [&] { return boxes_.shown.size() == 2 && WaitingAfterPass(); }, [] {}}},
        [&] { StartFromTheTray(); });

    // Just two boxes: the start question from the tray start and the stop question from the tray
    // stop.
    ASSERT_EQ(boxes_.shown.size(), 2u);
    EXPECT_EQ(boxes_.shown[0].text, kStartQuestion) << "started as F1 starts";
    EXPECT_EQ(boxes_.shown[1].text, kStopQuestion) << "stopped as F6 stops";
    EXPECT_TRUE(Stopped());
    EXPECT_EQ(MenuOf(tray()), (MenuState{true, false, false, true}));
    EXPECT_EQ(tray().Lamp(), LampState::Stopped);

    // Once stopped, quit closes the window and calls closed once.
    tray().quitAction->trigger();
    QCoreApplication::processEvents();
    EXPECT_FALSE(w().isVisible());
    EXPECT_EQ(closedCalls, 1) << "the program ends";
}

TEST_F(TrayTest, ClosingWhileMonitoringHidesTheWindowToTheTrayWhenChosen) {
    FillValidSettings();
    int closedCalls = 0;
    w().closed = [&] { ++closedCalls; };
    RunMonitoring(
        {{"waiting", [&] { return WaitingAfterPass(); },
          [&] {
              w().chkCloseToTray->setChecked(false);
              // With chkCloseToTray off, close is refused and the window stays.
              EXPECT_FALSE(w().close());
              EXPECT_TRUE(w().isVisible()) << "refused, as before";
              w().chkCloseToTray->setChecked(true);
              w().trayAssumed = true;
              // With the box on and trayAssumed set, close still returns false but hides the
              // window.
              EXPECT_FALSE(w().close());
              EXPECT_TRUE(w().isHidden());
              // A forced pass runs while hidden; showAction then brings the window back, the last
              // step's condition.
              tray().checkNowAction->trigger();
          }},
         {"a pass while hidden", [&] { return WaitingAfterPass() && LoginFailures() == 2; },
          [&] {
              EXPECT_TRUE(w().isHidden());
              tray().showAction->trigger();
          }},
         {"shown again", [&] { return w().isVisible(); }, [] {}}});
    EXPECT_EQ(closedCalls, 0);
    // Once stopped, close succeeds and calls closed.
    EXPECT_TRUE(w().close()) << "closes once stopped";
    EXPECT_EQ(closedCalls, 1);
}

}  // namespace

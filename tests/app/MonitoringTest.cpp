// The monitoring loop: its states, the countdown, the stop, closing and the
// function keys while it runs.

#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "components/CBEditEx.h"
#include "platform/PageControl.h"
#include "tests/app/WindowFixture.h"

namespace {

QColor TextColour(const QLabel* label) {
    return label->palette().color(QPalette::WindowText);
}

// The enabled state of b1..b4, TabSheet2 and the timer, as "1"/"0".
std::string Switches(TfrmVestrelMain& w) {
    // Builds six flags in the order b1, b2, b3, b4, TabSheet2, Timer1, so "110110" means b3 off
    // and the timer stopped.
    std::string s;
    for (const QWidget* widget :
         {static_cast<QWidget*>(w.b1), static_cast<QWidget*>(w.b2), static_cast<QWidget*>(w.b3),
          static_cast<QWidget*>(w.b4), w.TabSheet2}) {
        s += widget->isEnabled() ? '1' : '0';
    }
    s += w.Timer1->isActive() ? '1' : '0';
    return s;
}

// isVisible also needs the window to be shown, while isHidden only looks at the label's own hidden
// flag, so the two helpers are not each other's negation.
bool CountdownShown(TfrmVestrelMain& w) {
    return w.lblAto->isVisible() && w.lblCountDown->isVisible() && w.lblByo->isVisible();
}

bool CountdownHidden(TfrmVestrelMain& w) {
    return w.lblAto->isHidden() && w.lblCountDown->isHidden() && w.lblByo->isHidden();
}

// The stopped state: "停止中" in blue, no countdown, b1, b2 and b4 and the settings page enabled, and
// the timer off.
void ExpectStoppedState(TfrmVestrelMain& w) {
    EXPECT_EQ(w.lblStat->text(), QStringLiteral("停止中"));
    EXPECT_EQ(TextColour(w.lblStat), QColor(Qt::blue));
    EXPECT_TRUE(CountdownHidden(w));
    EXPECT_EQ(Switches(w), "110110");  // b1 b2 b3 b4 TabSheet2 Timer1
}

// Counts the presses of one key that reach the watched control.
struct KeyCounter : QObject {
    explicit KeyCounter(int key) : key(key) {}
    // Returning false lets the key go on to the control, so the counter only watches and does not
    // take the key away.
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == key) {
            ++count;
        }
        return false;
    }
    int key;
    int count = 0;
};

// The parameter is the interval in minutes as picked in cboInterval.
class IntervalTest : public WindowTest, public ::testing::WithParamInterface<int> {};

TEST_P(IntervalTest, WaitingStateCountsDownFromTheInterval) {
    FillValidSettings();
    w().PageControl1->setCurrentWidget(w().TabSheet2);
    w().cboInterval->setCurrentText(QString::number(GetParam()));
    // Minutes become seconds for the countdown: 1 gives 60, 10 gives 600 and 180 gives 10800.
    const int seconds = GetParam() * 60;
    RunMonitoring({{"first pass done", [&] { return WaitingAfterPass(); },
                    [&] {
                        EXPECT_EQ(TextColour(w().lblStat), QColor(Qt::yellow));
                        EXPECT_TRUE(CountdownShown(w()));
                        EXPECT_EQ(w().lblCountDown->text(), QString::number(seconds));
                        EXPECT_EQ(w().watch().SecondsLeft(), seconds);
                        // While waiting, only b3 and the timer are on, so monitoring cannot be
                        // started twice and the settings cannot change.
                        EXPECT_EQ(Switches(w()), "001001");
                        EXPECT_EQ(w().Timer1->interval(), 1000);
                        // Starting monitoring switches the page control from the settings page to
                        // TabSheet1.
                        EXPECT_EQ(w().PageControl1->currentWidget(), w().TabSheet1);
                    }}});
    // After RunMonitoring has returned, the window is expected to have gone back to the stopped
    // state.
    ExpectStoppedState(w());
}

INSTANTIATE_TEST_SUITE_P(Intervals, IntervalTest, ::testing::Values(1, 10, 180));

TEST_F(WindowTest, CountdownReachingZeroStartsThePassAndRestartsTheCountdown) {
    FillValidSettings();
    RunMonitoring({{"first pass done", [&] { return WaitingAfterPass(); },
                    [&] {
                        // Two ticks from 2: the first shows 1 and asks for nothing, and the second
                        // shows 0, asks for a pass and stops the timer until the pass ends.
                        w().watch().SetSecondsLeft(2);
                        w().Timer1Timer();
                        EXPECT_EQ(w().lblCountDown->text(), QStringLiteral("1"));
                        EXPECT_FALSE(w().watch().CheckAsked());
                        EXPECT_TRUE(w().Timer1->isActive());
                        w().Timer1Timer();
                        EXPECT_EQ(w().lblCountDown->text(), QStringLiteral("0"));
                        EXPECT_TRUE(w().watch().CheckAsked());
                        EXPECT_FALSE(w().Timer1->isActive());
                    }},
                   {"second pass done", [&] { return WaitingAfterPass(); },
                    [&] {
                        // The second pass starts the countdown again from the full interval, 600
                        // seconds for the ten minutes the settings set.
                        EXPECT_EQ(w().watch().SecondsLeft(), 600);
                        EXPECT_EQ(w().lblCountDown->text(), QStringLiteral("600"));
                        EXPECT_TRUE(CountdownShown(w()));
                    }}});
}

TEST_F(WindowTest, StopQuestionPausesTheCountdownAndOnlyYesStops) {
    FillValidSettings();
    std::vector<bool> timerDuringQuestion;
    // Notes the timer's state at the moment each stop question opens, to show that the countdown
    // is paused while the question is asked.
    boxes_.onShow = [&](const msgbox::Shown& box) {
        if (box.text == kStopQuestion) {
            EXPECT_EQ(box.caption, QStringLiteral("警告"));
            EXPECT_EQ(box.icon, msgbox::Icon::Warning);
            EXPECT_EQ(box.buttons, (QStringList{msgbox::kYes, msgbox::kNo}));
            timerDuringQuestion.push_back(w().Timer1->isActive());
        }
    };
    RunMonitoring({{"answer No", [&] { return WaitingAfterPass(); },
                    [&] {
                        // Answering No leaves monitoring running and the timer active again after
                        // the question.
                        boxes_.answers[kStopQuestion] = msgbox::kNo;
                        w().b3->click();
                        EXPECT_FALSE(w().watch().StopRequested());
                        EXPECT_TRUE(w().Timer1->isActive());
                    }},
                   {"answer Yes by F6 in an edit box", [] { return true; },
                    [&] {
                        boxes_.answers[kStopQuestion] = msgbox::kYes;
                        w().eKeyword->setFocus();
                        // F6 pressed in an edit box acts like clicking b3 and asks the same stop
                        // question.
                        QTest::keyClick(w().eKeyword, Qt::Key_F6);
                        EXPECT_TRUE(w().watch().StopRequested());
                    }}});
    // Two stop questions were asked, and the timer was stopped during both of them.
    EXPECT_EQ(timerDuringQuestion, (std::vector<bool>{false, false}));
    ExpectStoppedState(w());
}

TEST_F(WindowTest, ClosingIsRefusedSilentlyWhileMonitoringRuns) {
    FillValidSettings();
    RunMonitoring({{"first pass done", [&] { return WaitingAfterPass(); },
                    [&] {
                        // Closing is refused without a box, and F12, F4 and F1 pressed now neither
                        // close the window nor start a second run.
                        EXPECT_FALSE(w().close());
                        w().eKeyword->setFocus();
                        QTest::keyClick(w().eKeyword, Qt::Key_F12);
                        QTest::keyClick(w().eKeyword, Qt::Key_F4);
                        QTest::keyClick(w().eKeyword, Qt::Key_F1);
                        EXPECT_TRUE(w().isVisible());
                        EXPECT_TRUE(WaitingAfterPass());
                    }}});
    // Only one box appeared, so none of the keys or the refused close showed anything.
    EXPECT_EQ(boxes_.shown.size(), 1u) << "only the start question";
    EXPECT_TRUE(w().close());
}

TEST_F(WindowTest, F1InAnEditBoxStartsMonitoringLikeAClickAndReachesTheBox) {
    FillValidSettings();
    // The filter shows that F1 still reaches the edit box, while the window also acts on it and
    // starts monitoring.
    KeyCounter f1InBox(Qt::Key_F1);
    w().eKeyword->installEventFilter(&f1InBox);
    w().eKeyword->setFocus();
    // Modifiers are not looked at.
    RunMonitoring({{"first pass done", [&] { return WaitingAfterPass(); }, [] {}}},
                  [&] { QTest::keyClick(w().eKeyword, Qt::Key_F1, Qt::ShiftModifier); });
    EXPECT_EQ(f1InBox.count, 1);
}

// The F1 that started monitoring is over before the first pass runs: once
// monitoring has stopped it does not reach the window again, wherever the
// focus went in the meantime (a box that closed gives it back elsewhere).
TEST_F(WindowTest, TheKeyThatStartedMonitoringIsNotDeliveredAgainAfterTheStop) {
    FillValidSettings();
    w().eKeyword->setFocus();
    bool passRanInsideTheKey = false;
    bool inKey = false;
    RunMonitoring({{"first pass failed", [&] { return WaitingAfterPass(); },
                    [&] {
                        // Records whether this step ran while the starting key press had not yet
                        // returned.
                        passRanInsideTheKey = inKey;
                        w().TabSheet1->setFocus();
                        boxes_.answers[kStopQuestion] = msgbox::kYes;
                        // Stopping with F6 through TabSheet1 moves the focus away from the edit
                        // box that received F1.
                        QTest::keyClick(w().TabSheet1, Qt::Key_F6);
                    }}},
                  [&] {
                      inKey = true;
                      QTest::keyClick(w().eKeyword, Qt::Key_F1);
                      inKey = false;
                  });
    EXPECT_FALSE(passRanInsideTheKey);
    // Gives a redelivered F1 time to arrive; if it did, a third box, another start question, would
    // be counted below.
    QTest::qWait(50);
    ASSERT_EQ(boxes_.shown.size(), 2u);
    EXPECT_EQ(boxes_.shown[0].text, kStartQuestion);
    EXPECT_EQ(boxes_.shown[1].text, kStopQuestion);
    EXPECT_TRUE(Stopped());
    ExpectStoppedState(w());
}

TEST_F(WindowTest, FunctionKeysOfDisabledButtonsDoNothing) {
    // At start b3 is disabled, so F6 does not ask the stop question.
    w().eSMTP->setFocus();
    QTest::keyClick(w().eSMTP, Qt::Key_F6);
    EXPECT_TRUE(boxes_.shown.empty());
    w().b1->setEnabled(false);
    // With b1 disabled, F1 does nothing; once b1 is enabled again, the same key asks and reports
    // the incomplete server settings.
    QTest::keyClick(w().eSMTP, Qt::Key_F1);
    EXPECT_TRUE(boxes_.shown.empty());
    w().b1->setEnabled(true);
    QTest::keyClick(w().eSMTP, Qt::Key_F1);
    ASSERT_EQ(boxes_.shown.size(), 1u);
    // No settings were filled in, so starting reports the incomplete server settings instead of
    // asking the start question.
    EXPECT_EQ(boxes_.shown[0].text, QStringLiteral("サーバー設定に不備があります."));
}

TEST_F(WindowTest, DelayWaitsAtLeastItsTimeAndKeepsHandlingEvents) {
    bool ticked = false;
    // The 20 ms shot can only fire during Delay if Delay keeps processing events rather than
    // blocking the thread.
    QTimer::singleShot(20, [&] { ticked = true; });
    QElapsedTimer clock;
    clock.start();
    w().Delay(150);
    EXPECT_GE(clock.elapsed(), 150);
    EXPECT_TRUE(ticked);
}

}  // namespace

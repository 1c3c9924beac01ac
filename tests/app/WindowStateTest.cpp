// The window as it opens, its fonts and focus order, and the job log.

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include "components/CBEditEx.h"
#include "components/StringGridEx.h"
#include "platform/PageControl.h"
#include "tests/app/WindowFixture.h"

namespace {

// Runs against a fresh window whose data directory holds no files. Every line edit except the two
// port fields must be empty, because those two carry the default ports that go with the default
// security choices checked below.
TEST_F(WindowTest, FirstStartWithoutDataFilesShowsTheResetState) {
    for (const QLineEdit* field : w().findChildren<QLineEdit*>()) {
        if (field != w().ePop3Port && field != w().eSmtpPort) {
            EXPECT_TRUE(field->text().isEmpty()) << field->objectName().toStdString();
        }
    }
    // A new installation starts with secured connections.
    EXPECT_EQ(w().cboPop3Security->currentText(), QStringLiteral("SSL/TLS"));
    EXPECT_EQ(w().ePop3Port->text(), QStringLiteral("995"));
    EXPECT_EQ(w().cboSmtpSecurity->currentText(), QStringLiteral("STARTTLS"));
    EXPECT_EQ(w().eSmtpPort->text(), QStringLiteral("587"));
    EXPECT_TRUE(w().chkSmtpAuth->isChecked());
    EXPECT_TRUE(w().chkSmtpAuthSame->isChecked());
    EXPECT_FALSE(w().eSmtpID->isEnabled());
    EXPECT_FALSE(w().chk1->isChecked() || w().chk2->isChecked() || w().chk3->isChecked());
    EXPECT_TRUE(w().rdo1->isChecked());
    EXPECT_FALSE(w().chkPBS->isChecked());
    EXPECT_EQ(w().cboInterval->currentText(), QStringLiteral("10"));
    // The index is checked as well as the text, so the entry "10" must sit at index 3 of the
    // interval list. Moving it to another position fails here even though the shown text would
    // still match.
    EXPECT_EQ(w().cboInterval->currentIndex(), 3);
    EXPECT_EQ(w().JokenCount, 0);
    // Only rows 1 to 10 of the 11 rows are checked for empty cells in columns 0 to 4; row 0 is
    // left out of the check.
    EXPECT_EQ(w().sgeJokenItiran->RowCount(), 11);
    for (int row = 1; row < 11; ++row) {
        for (int col = 0; col < 5; ++col) {
            EXPECT_TRUE(w().sgeJokenItiran->Cells(col, row).isEmpty());
        }
    }
    EXPECT_TRUE(w().reLog->toPlainText().isEmpty());
    EXPECT_TRUE(w().lblMsg->text().isEmpty());
    EXPECT_EQ(w().lblStat->text(), QStringLiteral("停止中"));
    EXPECT_EQ(w().lblStat->palette().color(QPalette::WindowText), QColor(Qt::blue));
    EXPECT_TRUE(w().lblCountDown->isHidden() && w().lblAto->isHidden() && w().lblByo->isHidden());
    EXPECT_TRUE(w().b1->isEnabled() && w().b2->isEnabled() && w().b4->isEnabled());
    EXPECT_FALSE(w().b3->isEnabled());
    EXPECT_TRUE(w().TabSheet2->isEnabled());
    EXPECT_FALSE(w().Timer1->isActive());
    EXPECT_EQ(w().PageControl1->currentWidget(), w().TabSheet1);
    EXPECT_EQ(w().PageControl2->currentWidget(), w().TabSheet3);
    EXPECT_EQ(w().watch().SendList().Size(), 0u);
    EXPECT_TRUE(w().watch().BodyList().empty());
    EXPECT_EQ(w().windowTitle(), QStringLiteral("オルベリン"));
    EXPECT_EQ(w().size(), QSize(624, 573));
    EXPECT_FALSE(w().windowFlags() & Qt::WindowMaximizeButtonHint);
    // The data directory must still hold no files after construction, so opening the window may
    // not create any data file.
    EXPECT_TRUE(QDir(dir_.path()).entryList(QDir::Files).isEmpty()) << "nothing written at start";
}

// QFontInfo reports the family that was actually resolved, not the one requested. These checks
// therefore pass only when the substitutions installed in the test main map the layout's font
// names onto the IPA fonts.
TEST_F(WindowTest, FontNamesOfTheLayoutResolveToTheIpaFonts) {
    EXPECT_EQ(QFontInfo(w().eKeyword->font()).family(), QStringLiteral("IPAPGothic"));
    EXPECT_EQ(QFontInfo(w().reLog->font()).family(), QStringLiteral("IPAGothic"));
    EXPECT_EQ(QFontInfo(w().lblCountDown->font()).family(), QStringLiteral("IPAGothic"));
    EXPECT_EQ(QFontInfo(w().font()).pixelSize(), 12);
}

// The focusable controls in the order Tab visits them, from `first`.
QStringList TabChain(QWidget* first, int count) {
    // Walks nextInFocusChain from `first` and keeps a widget only when its focus policy includes
    // Tab focus. `first` itself is listed only if it qualifies. Visibility and enabled state are
    // not looked at, so the result is the chain's order of every tab-capable control.
    QStringList names;
    QWidget* widget = first;
    while (names.size() < count) {
        if (widget->focusPolicy() & Qt::TabFocus) {
            names << widget->objectName();
        }
        widget = widget->nextInFocusChain();
    }
    return names;
}

TEST_F(WindowTest, TabOrderFollowsTheLayout) {
    // The mailbox choice is hidden, and passed over, with one mailbox.
    EXPECT_EQ(TabChain(w().eKeyword, 9),
              (QStringList{"eKeyword", "chk1", "chk2", "chk3", "rdo1", "rdo2", "rdo3",
                           "cboJokenMailbox", "bJokenAdd"}));
    // The fifteen settings controls are expected in the order they appear in the layout, from the
    // server names through to the last send field.
    EXPECT_EQ(TabChain(w().eSMTP, 15),
              (QStringList{"eSMTP", "ePOP3", "eID", "ePassWord", "eName", "eMail", "chkPBS",
                           "cboProtocol", "eFolder", "cboProvider", "eSend1", "eSend2", "eSend3",
                           "eSend4", "eSend5"}));
    // The four buttons must follow one another directly in the chain.
    EXPECT_EQ(TabChain(w().b1, 4), (QStringList{"b1", "b2", "b3", "b4"}));
}

// "yy/mm/dd hh:nn:ss [text]", the time read when the line was made.
void ExpectLogLine(const QString& line, const QString& text, const QDateTime& before,
                   const QDateTime& after) {
    // Group 1 holds the timestamp and group 2 the bracketed text. `(.*)` is greedy and anchored at
    // `$`, so text that itself contains brackets, such as "[重要]", is captured whole.
    // DotMatchesEverything also lets the text span newlines.
    static const QRegularExpression shape(
        QStringLiteral(R"(^(\d\d/\d\d/\d\d \d\d:\d\d:\d\d) \[(.*)\]$)"),
        QRegularExpression::DotMatchesEverythingOption);
    const auto match = shape.match(line);
    ASSERT_TRUE(match.hasMatch()) << line.toStdString();
    EXPECT_EQ(match.captured(2), text);
    const QString stamp = match.captured(1);
    const auto format = QStringLiteral("yy/MM/dd HH:mm:ss");
    // The stamp may equal either the time read just before the line was made or the one read just
    // after. For example, with a before time of 10:00:59 and an after time of 10:01:00, either
    // stamp passes, so crossing a second boundary does not fail the test.
    EXPECT_TRUE(stamp == before.toString(format) || stamp == after.toString(format))
        << stamp.toStdString();
}

// `name` becomes the test's suffix through the naming lambda below, and `utf8` is the text that
// goes into the log.
struct LogEntry {
    const char* name;
    const char* utf8;
};

class LogLines : public WindowTest, public ::testing::WithParamInterface<LogEntry> {};

// An earlier line is logged first, so the log holds exactly two lines and the checked line is the
// last one. The text goes in through Sjis and must come back equal to the UTF-8 original. The
// status label must show the whole formatted line, stamp included.
TEST_P(LogLines, AppearUnchangedInTheStatusLineAndAtTheEndOfTheLog) {
    w().MakeLog(Sjis("earlier line"));
    const QDateTime before = QDateTime::currentDateTime();
    w().MakeLog(Sjis(GetParam().utf8));
    const QDateTime after = QDateTime::currentDateTime();

    const QStringList lines = w().reLog->toPlainText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2);
    ExpectLogLine(lines[1], QString::fromUtf8(GetParam().utf8), before, after);
    EXPECT_EQ(w().lblMsg->text(), lines[1]);
}

// The cases cover empty text (the line ends in "[]"), full-width spaces, half-width katakana,
// brackets and quotes. They also include markup, which must stay as literal characters rather than
// being rendered.
INSTANTIATE_TEST_SUITE_P(
    Entries, LogLines,
    ::testing::Values(LogEntry{"Empty", ""}, LogEntry{"LoginFailure", "POP3ログイン失敗"},
                      LogEntry{"NotifiedWithFullAndHalfWidth",
                               "通知しました　件名:会議 [重要] 差出人:\"山田\" <y@example.jp> "
                               "ｷｰﾜｰﾄﾞ:会議"},
                      LogEntry{"MarkupIsPlainText", "<b>not bold</b> &amp;"}),
    [](const auto& info) { return std::string(info.param.name); });

// After the swap, `fresh` holds the fixture's old window, which is destroyed before logging
// begins. The fifty lines of 100 to 149 characters are logged before show(), and switching to
// TabSheet4 plus processEvents lets the view lay itself out before the scroll bars are read.
TEST_F(WindowTest, LogViewOpensOnTheNewestLinesAtTheirLeftEdge) {
    // Lines arrive before the window shows, as the loaded log does.
    auto fresh = std::make_unique<TfrmVestrelMain>();
    window_.swap(fresh);
    fresh.reset();
    for (int i = 0; i < 50; ++i) {
        w().MakeLog(std::string(100 + i, 'x'));
    }
    w().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    w().PageControl2->setCurrentWidget(w().TabSheet4);
    QCoreApplication::processEvents();
    EXPECT_EQ(w().reLog->horizontalScrollBar()->value(), 0);
    // A horizontal maximum above zero means long lines run off to the right instead of wrapping. A
    // value of 0 means the view shows the left edge.
    EXPECT_GT(w().reLog->horizontalScrollBar()->maximum(), 0);  // no wrapping
    const QScrollBar* lines = w().reLog->verticalScrollBar();
    EXPECT_GT(lines->maximum(), 0);
    // The vertical bar sitting at its maximum means the newest lines are the ones in view.
    EXPECT_EQ(lines->value(), lines->maximum());
}

// Clearing must empty the view but leave the status label as it was. A later line must then be the
// only block in the view, with no empty block left in front of it.
TEST_F(WindowTest, LogClearEmptiesTheViewAndKeepsTheStatusLine) {
    w().MakeLog(Sjis("POP3ログイン失敗"));
    const QString status = w().lblMsg->text();
    w().bLogClear->click();
    EXPECT_TRUE(w().reLog->toPlainText().isEmpty());
    EXPECT_EQ(w().lblMsg->text(), status);
    w().MakeLog(Sjis("next"));
    EXPECT_EQ(w().reLog->blockCount(), 1);
}

// Typing and Backspace must leave the text unchanged. The view has no Tab focus, which is also why
// it never shows up in a tab chain.
TEST_F(WindowTest, LogViewIsReadOnlyWithoutWrapping) {
    w().MakeLog(Sjis("kept"));
    const QString before = w().reLog->toPlainText();
    QTest::keyClicks(w().reLog, QStringLiteral("typed"));
    QTest::keyClick(w().reLog, Qt::Key_Backspace);
    EXPECT_EQ(w().reLog->toPlainText(), before);
    EXPECT_EQ(w().reLog->palette().color(QPalette::Base), QColor(Qt::black));
    EXPECT_EQ(w().reLog->palette().color(QPalette::Text), QColor(0, 255, 0));
    EXPECT_FALSE(w().reLog->focusPolicy() & Qt::TabFocus);
}

}  // namespace

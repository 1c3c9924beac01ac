// Passes that keep failing: the job log says once when the trouble began and
// once when it was over, and the status line is red meanwhile.

#include <QLabel>
#include <QPlainTextEdit>

#include "tests/app/MailboxEdit.h"
#include "tests/app/WindowFixture.h"
#include "tests/servers/ScriptedServer.h"

namespace {

// Compares the label's palette WindowText colour with exactly Qt::red, so any other shade counts
// as not red.
bool StatusLineIsRed(TfrmVestrelMain& w) {
    return w.lblMsg->palette().color(QPalette::WindowText) == QColor(Qt::red);
}

// Counts occurrences of the text anywhere in the whole log rather than whole lines, so "told once"
// means the phrase appears once in all the log text.
int CountLines(TfrmVestrelMain& w, const QString& text) {
    return static_cast<int>(w.reLog->toPlainText().count(text));
}

TEST_F(WindowTest, ThreeFailedPassesInARowAreTroubleUntilAPassWorks) {
    // Because nothing listens on the port that FillValidSettings sets, each pass fails until the
    // fourth failure's step points the mailbox at `working`.
    FillValidSettings();  // nothing listens on the POP3 port
    mailtest::ScriptedServer working({"S: +OK ready", "C: CAPA", "S: -ERR", "C: USER user",
                                      "S: +OK", "C: PASS secret", "S: +OK", "C: STAT", "S: +OK 0 0",
                                      "C: QUIT", "S: +OK bye"});
    // The started-trouble message is expected after the third failure and not after the first, so
    // three consecutive failures is the threshold the test pins down.
    const QString began = QStringLiteral("チェックが3回続けて失敗しています");
    const QString ended = QStringLiteral("復旧しました");
    // Asks for the next pass at once, so the steps do not wait out the countdown between failures.
    const auto nextPass = [&] { w().AskForPass(); };
    RunMonitoring({{"first failure", [&] { return WaitingAfterPass(); },
                    [&] {
                        EXPECT_FALSE(StatusLineIsRed(w()));
                        nextPass();
                    }},
                   {"second failure", [&] { return WaitingAfterPass(); }, nextPass},
                   {"third failure", [&] { return WaitingAfterPass(); },
                    [&] {
                        EXPECT_EQ(CountLines(w(), began), 1);
                        EXPECT_TRUE(StatusLineIsRed(w()));
                        nextPass();
                    }},
                   {"fourth failure", [&] { return WaitingAfterPass(); },
                    [&] {
                        EXPECT_EQ(CountLines(w(), began), 1) << "told once";
                        EXPECT_TRUE(StatusLineIsRed(w()));
                        // Changes the port in the settings the watch checks with, without touching
                        // the settings page, so the fifth pass reaches the scripted server and
                        // goes through login, STAT with an empty mailbox and QUIT.
                        EditMailbox(w(), [&](MailSettings& m) { m.pop3Port = working.Port(); });
                        nextPass();
                    }},
                   {"a working pass", [&] { return WaitingAfterPass(); },
                    [&] {
                        EXPECT_EQ(CountLines(w(), ended), 1);
                        EXPECT_FALSE(StatusLineIsRed(w()));
                    }}});
    // A non-empty result from Finish is printed by the failed check, showing where the dialog left
    // the script.
    EXPECT_EQ(working.Finish(), "");
}

}  // namespace

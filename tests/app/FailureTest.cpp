// Failures that reach the window: faults of a check pass, a data file that
// cannot be written, and a save that fails when the window closes.

#include <QDir>
#include <QLabel>
#include <QPushButton>

#include <string>
#include <vector>

#include "components/CBEditEx.h"
#include "components/StringGridEx.h"
#include "platform/LogView.h"

#include "tests/app/WindowFixture.h"
#include "tests/servers/ScriptedServer.h"

namespace {

// Log texts of the window's job log, without their time stamps.
QStringList LogTexts(TfrmVestrelMain& w) {
    QStringList texts;
    for (const QString& line : w.reLog->toPlainText().split(QLatin1Char('\n'))) {
        if (!line.isEmpty()) {
            texts << line.mid(19, line.size() - 20);
        }
    }
    return texts;
}

// A fault of the server or the connection after the login: the pass fails,
// is logged in our words with the server's after them, and monitoring goes
// on without a box.
struct AfterLoginFault {
    const char* name;
    std::vector<std::string> script;  // after the login
    const char* reason;               // the job log's last line
};

class AfterLoginFaults : public WindowTest,
                         public ::testing::WithParamInterface<AfterLoginFault> {};

TEST_P(AfterLoginFaults, FailThePassAndMonitoringGoesOn) {
    FillValidSettings();
    w().sgeJokenItiran->setCells(4, 1, QStringLiteral("削除"));  // no mail to send
    std::vector<std::string> script = {"S: +OK ready",    "C: CAPA", "S: -ERR",
                                       "C: USER user",    "S: +OK",  "C: PASS secret",
                                       "S: +OK logged in"};
    script.insert(script.end(), GetParam().script.begin(), GetParam().script.end());
    mailtest::ScriptedServer server(script);
    window_controls::UsePlainConnections(w(), server.Port());
    w().ePop3Port->setText(QString::number(server.Port()));
    RunMonitoring({{"the pass failed", [&] { return WaitingAfterPass(); },
                    [&] {
                        EXPECT_TRUE(w().b3->isEnabled());
                        EXPECT_FALSE(w().b1->isEnabled());
                    }}});

    EXPECT_EQ(server.Finish(), "");
    ASSERT_EQ(boxes_.shown.size(), 1u) << "only the start question";
    const QStringList log = LogTexts(w());
    ASSERT_GE(log.size(), 2);
    EXPECT_EQ(log[log.size() - 2], QStringLiteral("POP3受信失敗"));
    EXPECT_EQ(log.back(), QString::fromUtf8(GetParam().reason)) << log.back().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, AfterLoginFaults,
    ::testing::Values(
        AfterLoginFault{"ErrToStat",
                        {"C: STAT", "S: -ERR mailbox locked"},
                        "理由:POP3 STATに失敗しました　サーバーの応答:-ERR mailbox locked"},
        AfterLoginFault{
            "LostInRetr",
            {"C: STAT", "S: +OK 1 100", "C: RETR 1", "S: +OK", "B: Subject: x\\r\\n", "DROP"},
            "理由:POP3 RETRに失敗しました　サーバーが接続を閉じました"},
        AfterLoginFault{
            "ErrToQuitAfterDele",
            {"C: STAT", "S: +OK 1 100", "C: RETR 1", "S: +OK",
             "B: Subject: abc\\r\\nDate: Thu, 5 Mar 2026 09:15:00 +0900\\r\\n\\r\\nx\\r\\n", "S: .",
             "C: DELE 1", "S: +OK", "C: QUIT", "S: -ERR could not commit"},
            "理由:POP3 QUITに失敗しました　サーバーの応答:-ERR could not commit"}),
    [](const auto& info) { return std::string(info.param.name); });

// Another pass cannot mend a data file that cannot be written: monitoring
// ends with the error in a box and the window takes the stopped state.
TEST_F(WindowTest, ADataFileThatCannotBeWrittenEndsMonitoringWithABox) {
    FillValidSettings();
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("JOBLOG.txt")));
    boxes_.answers[kStartQuestion] = msgbox::kYes;

    w().b1->click();
    EXPECT_TRUE(window_controls::RunUntilStopped(w(), 10'000));

    ASSERT_EQ(boxes_.shown.size(), 2u);
    EXPECT_EQ(boxes_.shown[1].caption, QStringLiteral("オルベリン"));
    EXPECT_EQ(boxes_.shown[1].icon, msgbox::Icon::Error);
    EXPECT_EQ(boxes_.shown[1].buttons, QStringList{msgbox::kOk});
    EXPECT_TRUE(boxes_.shown[1].text.contains(QStringLiteral("JOBLOG.txt")))
        << boxes_.shown[1].text.toStdString();
    EXPECT_TRUE(Stopped());
    EXPECT_TRUE(w().b1->isEnabled() && w().b4->isEnabled() && w().TabSheet2->isEnabled());
    EXPECT_FALSE(w().b3->isEnabled());
    EXPECT_FALSE(w().Timer1->isActive());
    ASSERT_TRUE(QDir(dir_.path()).rmdir(QStringLiteral("JOBLOG.txt")));
    EXPECT_TRUE(w().close());
}

TEST_F(WindowTest, SaveErrorKeepsTheWindowOpenAndIsReported) {
    // A directory where the settings file belongs cannot be written.
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("Vestrel.ini")));

    EXPECT_FALSE(w().close());
    EXPECT_TRUE(w().isVisible());
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].caption, QStringLiteral("オルベリン"));
    EXPECT_EQ(boxes_.shown[0].icon, msgbox::Icon::Error);

    ASSERT_TRUE(QDir(dir_.path()).rmdir(QStringLiteral("Vestrel.ini")));
    EXPECT_TRUE(w().close());
}

}  // namespace

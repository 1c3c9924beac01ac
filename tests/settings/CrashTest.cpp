// A killed program must not act twice on a message it handled: the program
// runs one check pass against the test mailbox in a child process, is killed
// with SIGKILL, starts again and runs another pass.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/VestrelMain.h"
#include "crypt/PasswordCipher.h"
#include "jtext/charset.h"
#include "platform/MessageBox.h"
#include "tests/servers/MailServers.h"
#include "tests/settings/TempDir.h"

namespace {

constexpr char kChildFlag[] = "--run-one-pass-in";
constexpr char kPassDone[] = "PASS DONE";

// The child: the window in `dir`, monitoring started as F1 and "はい" would,
// and a line on stdout once the first pass is over. It then keeps waiting
// until it is killed. Boxes with one button (errors) go to stderr.
int RunWindowChild(const char* dir) {
    QDir::setCurrent(QString::fromLocal8Bit(dir));
    msgbox::SetResponder([](const msgbox::Shown& box) {
        if (box.buttons.size() == 1) {
            std::fprintf(stderr, "box: %s\n", box.text.toStdString().c_str());
            return box.buttons.front();
        }
        return msgbox::kYes;
    });
    TfrmVestrelMain window;
    window.show();
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // Waiting with the countdown running: the first check is over.
        if (window.lblStat->text() == QStringLiteral("待機中") && window.Timer1->isActive()) {
            watch.stop();
            std::printf("%s\n", kPassDone);
            std::fflush(stdout);
        }
    });
    watch.start(20);
    QTimer::singleShot(0, &window, [&] { window.b1Click(); });
    return QApplication::exec();
}

class CrashTest : public testing::Test {
protected:
    void SetUp() override {
        servers_ = mailtest::MailServers::FromEnvironment();
        const std::string ini =
            "[ENV]\r\nSMTP=" + servers_.smtpHost + "\r\nPOP3=" + servers_.pop3Host +
            "\r\nID=" + user_ + "\r\nMAIL=watcher@example.jp\r\nSEND1=" + recipient_ +
            "\r\nINTERVAL=180\r\nPOP3PORT=" + std::to_string(servers_.pop3Port) +
            "\r\nSMTPPORT=" + std::to_string(servers_.smtpPort) + "\r\n";
        dir_.Write("Vestrel.ini", ini);
        dir_.Write("pop3init", cipher::Encode(servers_.pop3Password, cipher::kDefaultPasswordKey,
                                              cipher::kDefaultPasswordIV));
        const auto sjis = [](const char* utf8) {
            return jtext::ConvertCharset(utf8, "UTF-8", "CP932", "?");
        };
        dir_.Write("CONDITIONS.txt", "crashkey\t" + sjis("●") + "\t\t\t" + sjis("通知") + "\r\n");
    }

    void Seed(const std::string& subject, int second = 0) {
        servers_.Seed(user_, "From: sender@example.jp\r\nTo: " + user_ +
                                 "@example.jp\r\nSubject: " + subject +
                                 "\r\nDate: Tue, 15 Dec 2026 09:00:0" + std::to_string(second) +
                                 " +0000\r\n\r\nbody\r\n");
    }

    // Starts the child and kills it once `done` holds, given what it printed.
    void RunAndKillWhen(const std::function<bool(const QByteArray& out)>& done) {
        QProcess child;
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {kChildFlag, QString::fromStdString(dir_.path().string())});
        ASSERT_TRUE(child.waitForStarted(10000));
        QByteArray out;
        const QDeadlineTimer deadline(60000);
        bool reached = false;
        while (!(reached = done(out)) && !deadline.hasExpired() &&
               child.state() == QProcess::Running) {
            child.waitForReadyRead(20);
            out += child.readAllStandardOutput();
        }
        child.kill();
        child.waitForFinished(10000);
        ASSERT_TRUE(reached) << "the moment never came; child's errors:\n"
                             << child.readAllStandardError().toStdString();
    }

    // Starts the child, waits for its first pass to end, and kills it.
    void RunOnePassAndKill() {
        RunAndKillWhen([](const QByteArray& out) { return out.contains(kPassDone); });
    }

    // The subjects of the messages notified so far, once per notification.
    std::vector<std::string> NotifiedSubjects() const {
        std::vector<std::string> subjects;
        for (const auto& mail : servers_.Caught(recipient_)) {
            const auto start = mail.data.find("about ");
            subjects.push_back(start == std::string::npos
                                   ? mail.data
                                   : mail.data.substr(start, mail.data.find('\r', start) - start));
        }
        std::sort(subjects.begin(), subjects.end());
        return subjects;
    }

    mailtest::MailServers servers_;
    std::string user_ = mailtest::MailServers::UniqueName("crash");
    std::string recipient_ = mailtest::MailServers::UniqueName("crashto") + "@example.jp";
    TempDir dir_;
};

TEST_F(CrashTest, AMessageHandledBeforeAKillIsNotNotifiedAgain) {
    Seed("about crashkey");
    RunOnePassAndKill();
    ASSERT_EQ(servers_.WaitForCaught(recipient_, 1).size(), 1u);
    EXPECT_THAT(dir_.Read("SENDLIST.txt"), testing::HasSubstr("about crashkey\r\n"));

    RunOnePassAndKill();
    EXPECT_EQ(servers_.Caught(recipient_).size(), 1u);
    EXPECT_EQ(servers_.MailboxMessages(user_).size(), 1u);
}

// The kill comes in the pause after the first of two notifications, long
// before the pass ends and saves its files. It waits for the copy's record on
// the disk as well as for the mail: the catcher stores a mail before it
// answers the final ".", and a kill in between loses the answer, which no
// client can tell from a mail that did not go out.
TEST_F(CrashTest, AKillInTheMiddleOfAPassNotifiesNothingTwice) {
    Seed("about crashkey one", 0);
    Seed("about crashkey two", 1);
    RunAndKillWhen([&](const QByteArray&) {
        return !servers_.Caught(recipient_).empty() &&
               dir_.Read("COPYLIST.txt").find("about crashkey one\t") != std::string::npos;
    });
    ASSERT_EQ(NotifiedSubjects(), std::vector<std::string>{"about crashkey one"});

    RunOnePassAndKill();
    EXPECT_EQ(NotifiedSubjects(),
              (std::vector<std::string>{"about crashkey one", "about crashkey two"}));
    EXPECT_EQ(dir_.Read("SENDLIST.txt"),
              "20261215090000about crashkey one\r\n20261215090001about crashkey two\r\n");
}

// The memory of examined messages is on the disk once the pass is over, and
// the next start uses it: nothing is retrieved again.
TEST_F(CrashTest, TheExaminedMessagesOfAPassSurviveAKill) {
    std::string ini = dir_.Read("Vestrel.ini");
    const std::string plainPort = "POP3PORT=" + std::to_string(servers_.pop3Port);
    ini.replace(ini.find(plainPort), plainPort.size(),
                "POP3PORT=" + std::to_string(servers_.pop3RecordingPort));
    dir_.Write("Vestrel.ini", ini);
    Seed("about crashkey", 0);
    Seed("unrelated", 1);
    RunOnePassAndKill();
    ASSERT_EQ(servers_.WaitForCaught(recipient_, 1).size(), 1u);
    EXPECT_THAT(dir_.Read("EXAMINED.txt"), testing::StartsWith("basis "));
    servers_.ForgetRecordedCommands(user_);

    RunOnePassAndKill();
    const auto commands = servers_.RecordedCommands(user_);
    EXPECT_THAT(commands, testing::Contains("UIDL"));
    EXPECT_EQ(std::count_if(commands.begin(), commands.end(),
                            [](const std::string& c) {
                                return c.starts_with("RETR") || c.starts_with("TOP");
                            }),
              0);
    EXPECT_EQ(servers_.Caught(recipient_).size(), 1u);
}

// A NUL in a decoded subject used to reach the key and the log line, and the
// files were read only up to it: every later key was lost at the next start.
TEST_F(CrashTest, ANulInASubjectLosesNoKeyOrLogLineAcrossARestart) {
    Seed("about crashkey before", 0);
    Seed("=?UTF-8?Q?about_crashkey_nul=00byte?=", 1);
    Seed("about crashkey after", 2);
    RunOnePassAndKill();
    ASSERT_EQ(servers_.WaitForCaught(recipient_, 3).size(), 3u);
    const std::string keys =
        "20261215090000about crashkey before\r\n20261215090001about crashkey nul byte\r\n"
        "20261215090002about crashkey after\r\n";
    EXPECT_EQ(dir_.Read("SENDLIST.txt"), keys);

    RunOnePassAndKill();
    EXPECT_EQ(servers_.Caught(recipient_).size(), 3u) << "nothing notified again";
    EXPECT_EQ(dir_.Read("SENDLIST.txt"), keys);
    const std::string log = dir_.Read("JOBLOG.txt");
    EXPECT_EQ(log.find('\0'), std::string::npos);
    for (const char* subject : {"before", "nul byte", "after"}) {
        EXPECT_NE(log.find(std::string("about crashkey ") + subject), std::string::npos) << subject;
    }
}

// A file whose last key has no line break (another program wrote it so):
// that key counts, so its message is not notified again, and the next
// append does not join it.
TEST_F(CrashTest, ALastKeyWithoutLineBreakIsKeptAndNotJoined) {
    dir_.Write("SENDLIST.txt", "20261215090000about crashkey one\r\n20261215090001about crashkey");
    Seed("about crashkey", 1);  // its key is the last line
    Seed("about crashkey two", 2);
    RunAndKillWhen([&](const QByteArray&) {
        return servers_.Caught(recipient_).size() == 1 &&
               dir_.Read("SENDLIST.txt").find("two\r\n") != std::string::npos;
    });
    EXPECT_EQ(NotifiedSubjects(), (std::vector<std::string>{"about crashkey two"}));
    EXPECT_EQ(dir_.Read("SENDLIST.txt"),
              "20261215090000about crashkey one\r\n20261215090001about crashkey\r\n"
              "20261215090002about crashkey two\r\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == kChildFlag) {
        QApplication app(argc, argv);
        QApplication::setApplicationDisplayName(QStringLiteral("オルベリン"));
        return RunWindowChild(argv[2]);
    }
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

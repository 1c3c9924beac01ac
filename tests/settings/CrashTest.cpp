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

#include <cstdio>
#include <string>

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
        if (window.lblStat->text() == QStringLiteral("待機中")) {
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
        servers_.Seed(
            user_, "From: sender@example.jp\r\nTo: " + user_ +
                       "@example.jp\r\nSubject: about crashkey\r\n"
                       "Date: Tue, 15 Dec 2026 09:00:00 +0900\r\nMessage-ID: <crash@example.jp>\r\n"
                       "\r\nbody\r\n");
    }

    // Starts the child, waits for its first pass to end, and kills it.
    void RunOnePassAndKill() {
        QProcess child;
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {kChildFlag, QString::fromStdString(dir_.path().string())});
        ASSERT_TRUE(child.waitForStarted(10000));
        QByteArray out;
        const QDeadlineTimer deadline(60000);
        while (!out.contains(kPassDone) && !deadline.hasExpired() &&
               child.state() == QProcess::Running) {
            child.waitForReadyRead(100);
            out += child.readAllStandardOutput();
        }
        child.kill();
        child.waitForFinished(10000);
        ASSERT_TRUE(out.contains(kPassDone)) << "no pass ended; child's errors:\n"
                                             << child.readAllStandardError().toStdString();
    }

    mailtest::MailServers servers_;
    std::string user_ = mailtest::MailServers::UniqueName("crash");
    std::string recipient_ = mailtest::MailServers::UniqueName("crashto") + "@example.jp";
    TempDir dir_;
};

TEST_F(CrashTest, AMessageHandledBeforeAKillIsNotNotifiedAgain) {
    RunOnePassAndKill();
    ASSERT_EQ(servers_.WaitForCaught(recipient_, 1).size(), 1u);
    EXPECT_THAT(dir_.Read("SENDLIST.txt"), testing::HasSubstr("about crashkey\r\n"));

    RunOnePassAndKill();
    EXPECT_EQ(servers_.Caught(recipient_).size(), 1u);
    EXPECT_EQ(servers_.MailboxMessages(user_).size(), 1u);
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

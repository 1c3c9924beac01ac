// The real program started twice: the second copy ends at once with exit code
// 0, the first runs on alone; a lock left by a killed copy does not block.
// And the real program started with the start option: it monitors at once.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string>

#include "crypt/PasswordCipher.h"
#include "jtext/charset.h"

namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(work_.isValid());
        ASSERT_TRUE(runtime_.isValid());
        // Qt insists on a private runtime directory.
        QFile::setPermissions(runtime_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ExeOwner);
    }

    void TearDown() override {
        for (auto& process : processes_) {
            process->kill();
            process->waitForFinished(5000);
        }
    }

    QProcess& Start(const QStringList& arguments = {}) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process->setProcessEnvironment(env);
        process->setWorkingDirectory(work_.path());
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QStringLiteral(VESTREL_BINARY), arguments);
        EXPECT_TRUE(process->waitForStarted(10'000));
        processes_.push_back(std::move(process));
        return *processes_.back();
    }

    // The first line of the lock file is the pid of its holder.
    [[nodiscard]] bool LockHeldBy(const QProcess& process) const {
        QFile lock(QDir(runtime_.path()).filePath(QStringLiteral("EX_Vestrel.lock")));
        if (!lock.open(QIODevice::ReadOnly)) {
            return false;
        }
        return lock.readLine().trimmed().toLongLong() == process.processId();
    }

    [[nodiscard]] bool Listening() const {
        return QFile::exists(QDir(runtime_.path()).filePath(QStringLiteral("EX_Vestrel.socket")));
    }

    QTemporaryDir work_;
    QTemporaryDir runtime_;
    std::vector<std::unique_ptr<QProcess>> processes_;
};

TEST_F(SingleInstanceTest, SecondCopyEndsWithZeroAndTheFirstRunsOn) {
    QProcess& first = Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return LockHeldBy(first) && Listening(); }, 20'000));

    QProcess& second = Start();
    ASSERT_TRUE(second.waitForFinished(20'000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);

    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_TRUE(LockHeldBy(first));
}

TEST_F(SingleInstanceTest, LockOfAKilledCopyDoesNotBlockTheNextStart) {
    QProcess& killed = Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return LockHeldBy(killed) && Listening(); }, 20'000));
    killed.kill();
    ASSERT_TRUE(killed.waitForFinished(10'000));

    QProcess& next = Start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return LockHeldBy(next); }, 20'000));
    EXPECT_EQ(next.state(), QProcess::Running);
}

std::string Sjis(const char* utf8) {
    return jtext::ConvertCharset(utf8, "UTF-8", "CP932", "?");
}

void WriteFile(const QString& path, const std::string& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes.data(), qint64(bytes.size()));
}

// Settings that pass the start checks with a POP3 port where nothing listens
// (port 9 on this machine): the first pass fails its login at once, and its
// log lines reach JOBLOG.txt right after it.
TEST_F(SingleInstanceTest, TheStartOptionMonitorsAtOnce) {
    const QDir work(work_.path());
    WriteFile(work.filePath(QStringLiteral("Vestrel.ini")),
              "[ENV]\r\nSMTP=127.0.0.1\r\nPOP3=127.0.0.1\r\nID=u\r\nMAIL=me@example.jp\r\n"
              "SEND1=to@example.jp\r\nPOP3PORT=9\r\nPOP3SECURITY=NONE\r\n");
    WriteFile(work.filePath(QStringLiteral("pop3init")),
              cipher::Encode("pw", cipher::kDefaultPasswordKey, cipher::kDefaultPasswordIV));
    WriteFile(work.filePath(QStringLiteral("CONDITIONS.txt")),
              "abc\t" + Sjis("●") + "\t\t\t" + Sjis("通知") + "\r\n");

    QProcess& program = Start({QStringLiteral("--start")});
    const QByteArray loginFailed = QByteArray::fromStdString(Sjis("POP3ログイン失敗"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            QFile log(work.filePath(QStringLiteral("JOBLOG.txt")));
            return log.open(QIODevice::ReadOnly) && log.readAll().contains(loginFailed);
        },
        30'000));
    EXPECT_EQ(program.state(), QProcess::Running);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

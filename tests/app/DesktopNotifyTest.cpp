// Desktop notifications on a private session bus with a notification server
// of the test's own that records every Notify call: a match of a notify
// condition as the setting asks, the start and the end of trouble once each,
// and nothing broken without a server. The same bus stands in for the system
// bus, where logind says that the machine woke up.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTest>

#include <memory>
#include <string>

#include "app/WatchAdapters.h"
#include "core/settings/MailSettings.h"
#include "tests/app/MailboxEdit.h"
#include "tests/app/WindowFixture.h"
#include "tests/servers/ScriptedServer.h"

namespace {

// A session bus of the test's own, started before anything uses the bus.
class PrivateSessionBus : public testing::Environment {
public:
    void SetUp() override {
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"),
                       QStringLiteral("--print-address=1")});
        ASSERT_TRUE(daemon_.waitForStarted(10'000));
        ASSERT_TRUE(daemon_.waitForReadyRead(10'000));
        const QByteArray address = daemon_.readLine().trimmed();
        ASSERT_FALSE(address.isEmpty());
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", address);
    }
    void TearDown() override {
        daemon_.kill();
        daemon_.waitForFinished(5'000);
    }

private:
    QProcess daemon_;
};

testing::Environment* const bus = testing::AddGlobalTestEnvironment(new PrivateSessionBus);

struct Notification {
    QString app;
    QString summary;
    QString body;
};

// The notification server: org.freedesktop.Notifications.Notify, recorded.
class NotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    std::vector<Notification> received;

public slots:
    uint Notify(const QString& app, uint, const QString&, const QString& summary,
                const QString& body, const QStringList&, const QVariantMap&, int) {
        received.push_back({app, summary, body});
        return uint(received.size());
    }
};

class DesktopNotifyTest : public WindowTest {
protected:
    void Serve() {
        auto session = QDBusConnection::sessionBus();
        ASSERT_TRUE(session.isConnected());
        ASSERT_TRUE(session.registerObject(QStringLiteral("/org/freedesktop/Notifications"),
                                           &server_, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(session.registerService(QStringLiteral("org.freedesktop.Notifications")));
        serving_ = true;
    }
    void TearDown() override {
        if (serving_) {
            auto session = QDBusConnection::sessionBus();
            session.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
            session.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        }
        WindowTest::TearDown();
    }
    // The calls arrive through the bus: they are handled by the event loop.
    std::vector<Notification>& Received(std::size_t count) {
        (void)QTest::qWaitFor([&] { return server_.received.size() >= count; }, 5'000);
        QTest::qWait(50);  // and nothing more comes
        return server_.received;
    }

    NotificationServer server_;
    bool serving_ = false;
};

// What the watch asks the window to show reaches the desktop as it is, under
// the program's name. (What a match shows is the watch's: its own tests.)
TEST_F(DesktopNotifyTest, TheWatchsNotificationIsShownUnderTheProgramsName) {
    Serve();
    WindowWatchView(w(), w().Mailbox(0)).NotifyDesktop("請求書 <b>12月</b> & more",
                                       "taro@example.jp\nキーワード: 請求書");
    const auto& received = Received(1);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].app, QStringLiteral("オルベリン"));
    EXPECT_EQ(received[0].summary, QStringLiteral("請求書 <b>12月</b> & more"));
    EXPECT_EQ(received[0].body, QStringLiteral("taro@example.jp\nキーワード: 請求書"));
}

TEST_F(DesktopNotifyTest, MarkupInASenderIsShownAsWrittenNeverActedOn) {
    Serve();
    WindowWatchView(w(), w().Mailbox(0)).NotifyDesktop(
        "x", "<a href=\"http://evil.example/\">bank</a> & co\nキーワード: x");
    const auto& received = Received(1);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_FALSE(received[0].body.contains(QLatin1Char('<')));
    EXPECT_TRUE(received[0].body.startsWith(
        QStringLiteral("＜a href=\"http://evil.example/\"＞bank＜/a＞ ＆ co")));
}

TEST_F(DesktopNotifyTest, TroubleIsShownOnceWhenItBeginsAndOnceWhenItEnds) {
    Serve();
    FillValidSettings();  // nothing listens on the POP3 port
    mailtest::ScriptedServer working({"S: +OK ready", "C: CAPA", "S: -ERR", "C: USER user",
                                      "S: +OK", "C: PASS secret", "S: +OK", "C: STAT", "S: +OK 0 0",
                                      "C: QUIT", "S: +OK bye"});
    const auto nextPass = [&] { w().AskForPass(); };
    const auto after = [&](const char* name, std::function<void()> act) {
        return Step{name, [&] { return WaitingAfterPass(); }, std::move(act)};
    };
    RunMonitoring(
        {after("1", nextPass), after("2", nextPass), after("3", nextPass), after("4", nextPass),
         after("5",
               [&] {
                   EditMailbox(w(), [&](MailSettings& m) { m.pop3Port = working.Port(); });
                   nextPass();
               }),
         after("working", [] {})});
    const auto& received = Received(2);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].summary, QStringLiteral("オルベリン: チェックに失敗しています"));
    EXPECT_TRUE(received[0].body.startsWith(QStringLiteral("チェックが3回続けて失敗しています")));
    EXPECT_TRUE(received[0].body.endsWith(
        QStringLiteral("\n理由: POP3ログイン失敗: 127.0.0.1:") + w().ePop3Port->text() +
        QStringLiteral("に接続できません　詳細:Connection refused")))
        << "with the reason of the last failure: " << received[0].body.toStdString();
    EXPECT_EQ(received[1].summary, QStringLiteral("オルベリン: 復旧しました"));
    EXPECT_EQ(working.Finish(), "");
}

// Without a notification server the job log and the status line still tell.
TEST_F(DesktopNotifyTest, WithoutAServerNothingBreaks) {
    FillValidSettings();
    const auto nextPass = [&] { w().AskForPass(); };
    RunMonitoring({{"1", [&] { return WaitingAfterPass(); }, nextPass},
                   {"2", [&] { return WaitingAfterPass(); }, nextPass},
                   {"3", [&] { return WaitingAfterPass(); }, [] {}}});
    EXPECT_TRUE(
        w().reLog->toPlainText().contains(QStringLiteral("チェックが3回続けて失敗しています")));
    EXPECT_NO_THROW(WindowWatchView(w(), w().Mailbox(0)).NotifyDesktop("x", "y"));
}

// logind's PrepareForSleep(false) while monitoring waits out its interval:
// the next pass comes within seconds.
TEST_F(DesktopNotifyTest, WakingFromSleepBringsTheNextPassForward) {
    FillValidSettings();  // every pass fails its login at once, and logs so
    auto bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.login1")));
    const auto prepareForSleep = [&](bool starting) {
        QDBusMessage signal = QDBusMessage::createSignal(
            QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"));
        signal << starting;
        ASSERT_TRUE(bus.send(signal));
    };
    const QString loginFailed = QStringLiteral("POP3ログイン失敗");
    RunMonitoring(
        {{"first pass", [&] { return WaitingAfterPass(); },
          [&] {
              EXPECT_GT(w().watch().SecondsLeft(), 60);
              prepareForSleep(true);
              prepareForSleep(false);
          }},
         {"a pass within seconds",
          [&] { return WaitingAfterPass() && w().reLog->toPlainText().count(loginFailed) == 2; },
          [] {}}});
    bus.unregisterService(QStringLiteral("org.freedesktop.login1"));
}

}  // namespace

#include "DesktopNotifyTest.moc"

// One watch checking a scripted POP3 server, with no window: what it tells
// its view, the report of each check, the health over several checks and the
// countdown to the next.

#include "core/watch/Watch.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <utility>

#include "core/pass/ConditionLayout.h"
#include "core/settings/MailboxFiles.h"
#include "core/watch/CheckInputs.h"
#include "core/watch/LogText.h"
#include "tests/servers/ScriptedServer.h"
#include "tests/settings/TempDir.h"
#include "tests/watch/WatchSupport.h"

namespace {

using watchtest::ClosedPort;
using watchtest::FakeView;
using watchtest::Session;

// One subject condition; the rows are 1-based below the caption row.
class FakeNeeds final : public core::CheckNeeds {
public:
    std::string keyword;
    std::string_view action = condition_text::kNotify;
    int RowCount() const override { return keyword.empty() ? 0 : 1; }
    std::string Cell(int col, int row) const override {
        if (row != 1) {
            return {};
        }
        switch (col) {
            case kKeywordCol:
                return keyword;
            case kSubjectCol:
                return std::string(condition_text::kMark);
            case kActionCol:
                return std::string(action);
            default:
                return {};
        }
    }
    std::vector<std::string> Destinations() override { return {"to@example.jp", "", "", "", ""}; }
    void Pause(std::uint32_t) override {}
    void WhileWaiting() override {}
    core::TokenGrant RenewAccessToken(const std::string&) override {
        throw core::TokenUnavailable("no provider in this test");
    }
};

const mailtest::Conversation kOneInvoice = {
    "C: STAT",
    "S: +OK 1 120",
    "C: RETR 1",
    "S: +OK",
    "B: From: Taro <taro@example.jp>\\r\\nSubject: invoice <b>12</b> & more\\r\\n"
    "Date: Thu, 5 Mar 2026 09:15:00 +0900\\r\\n\\r\\nbody\\r\\n",
    "S: ."};

// The watch of mailbox `kMailbox` in a directory of its own.
template <int kMailbox>
class WatchFixture : public testing::Test {
protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
        watch_.SetClock([this] { return now_; });
    }
    void TearDown() override { std::filesystem::current_path(previous_); }

    void Use(int port, NotifyBy by = NotifyBy::Desktop, int troublePasses = 3) {
        MailSettings mail = watchtest::ScriptedMailbox(port);
        mail.notifyBy = by;
        ExtraSettings extra;
        extra.troublePasses = troublePasses;
        watch_.Apply(std::move(mail), extra, core::ProfileFile{});
        watch_.ReadLists([](const core::FileError& error) { FAIL() << error.what(); });
        watch_.Begin();
    }
    core::CheckReport Check() {
        now_ += 300;
        return watch_.RunCheck(needs_);
    }

    TempDir dir_;
    std::filesystem::path previous_;
    std::time_t now_ = 1'800'000'000;
    UnreadFiles unread_;
    FakeView view_;
    FakeNeeds needs_;
    core::Watch watch_{view_, unread_, FilesOfMailbox(kMailbox)};
};

using WatchTest = WatchFixture<kFirstMailboxId>;
// The watch of a further mailbox, beside the first's files.
using SecondMailboxTest = WatchFixture<2>;

// The subject, the sender and the keyword reach the desktop once: the
// second check passes the handled message over.
TEST_F(WatchTest, AMatchIsShownOnTheDesktopOnceWithItsSenderAndKeyword) {
    mailtest::ScriptedServer server({Session(kOneInvoice), Session(kOneInvoice)});
    Use(server.Port());
    needs_.keyword = "invoice";
    EXPECT_FALSE(Check().failed);
    EXPECT_FALSE(Check().failed);
    EXPECT_EQ(server.Finish(), "");
    ASSERT_EQ(view_.desktop.size(), 1u);
    EXPECT_EQ(view_.desktop[0].first, "invoice <b>12</b> & more");
    EXPECT_EQ(view_.desktop[0].second, "Taro <taro@example.jp>\nキーワード: invoice");
    EXPECT_EQ(dir_.Read("SENDLIST.txt"), "20260305001500invoice <b>12</b> & more\r\n");
}

// By mail alone the desktop stays quiet; a mail that cannot go out fails the
// check, and the message is tried again by the next.
TEST_F(WatchTest, ANotificationThatCannotBeSentFailsTheCheckAndKeepsNoKey) {
    mailtest::ScriptedServer server(Session(kOneInvoice));
    Use(server.Port(), NotifyBy::Mail);
    needs_.keyword = "invoice";
    const core::CheckReport report = Check();
    EXPECT_EQ(server.Finish(), "");
    EXPECT_TRUE(report.failed);
    EXPECT_EQ(report.trouble.rfind("メール送信失敗: ", 0), 0u) << report.trouble;
    EXPECT_TRUE(view_.desktop.empty());
    EXPECT_FALSE(dir_.Exists("SENDLIST.txt") && !dir_.Read("SENDLIST.txt").empty());
}

// Three failed logins in a row make trouble, once; the first check that
// works ends it.
TEST_F(WatchTest, TroubleBeginsAfterThreeFailedChecksAndEndsWithAWorkingOne) {
    const int closed = ClosedPort();
    Use(closed);
    std::vector<WatchHealth::Change> changes;
    for (int i = 0; i < 4; ++i) {
        const core::CheckReport report = Check();
        EXPECT_TRUE(report.failed);
        EXPECT_EQ(report.trouble, "POP3ログイン失敗: 127.0.0.1:" + std::to_string(closed) +
                                      "に接続できません　詳細:Connection refused");
        changes.push_back(report.health);
    }
    using Change = WatchHealth::Change;
    EXPECT_EQ(changes,
              (std::vector{Change::None, Change::None, Change::TroubleBegan, Change::None}));
    EXPECT_TRUE(watch_.Health().InTrouble());

    mailtest::ScriptedServer server(Session({"C: STAT", "S: +OK 0 0"}));
    MailSettings mail = watch_.Settings();
    mail.pop3Port = server.Port();
    watch_.Apply(std::move(mail));
    EXPECT_EQ(Check().health, Change::TroubleEnded);
    EXPECT_EQ(server.Finish(), "");
}

// The next check comes after the interval, or after the longer wait the
// server asks for between logins, said once in the job log.
TEST_F(WatchTest, TheCountdownIsTheIntervalOrTheServersLoginDelay) {
    const mailtest::Conversation delayed = {
        "S: +OK ready", "C: CAPA",     "S: +OK",     "B: USER\\r\\nLOGIN-DELAY 900\\r\\n",
        "S: .",         "C: USER joe", "S: +OK",     "C: PASS pw",
        "S: +OK in",    "C: STAT",     "S: +OK 0 0", "C: QUIT",
        "S: +OK bye"};
    mailtest::ScriptedServer server({Session({"C: STAT", "S: +OK 0 0"}), delayed, delayed});
    Use(server.Port());
    (void)Check();
    watch_.RestartCountdown();
    EXPECT_EQ(watch_.SecondsLeft(), 300);
    for (int i = 0; i < 2; ++i) {
        (void)Check();
        watch_.RestartCountdown();
        EXPECT_EQ(watch_.SecondsLeft(), 900);
    }
    EXPECT_EQ(server.Finish(), "");
    EXPECT_EQ(std::count(view_.logs.begin(), view_.logs.end(),
                         "サーバーの指定 (LOGIN-DELAY) により、次のチェックまで900秒待ちます"),
              1);
}

// An idle connection that keeps failing is tried again after growing pauses,
// said once in the job log until the server announces mail again.
TEST_F(WatchTest, AFailingIdleConnectionIsTriedAgainAfterGrowingPauses) {
    Use(ClosedPort());
    std::vector<std::int32_t> pauses;
    for (int i = 0; i < 8; ++i) {
        pauses.push_back(watch_.IdleFailed("gone"));
    }
    EXPECT_EQ(pauses, (std::vector<std::int32_t>{5, 10, 20, 40, 80, 160, 300, 300}));
    watch_.IdleNewMail();
    EXPECT_EQ(watch_.IdleFailed("gone again"), 5);
    EXPECT_EQ(view_.logs,
              (std::vector<std::string>{"IMAPの待ち受けの接続が切れました　理由:gone",
                                        "IMAPの待ち受けの接続が切れました　理由:gone again"}));
}

// A check in a thread of its own, on a snapshot of the rows: once it is
// called off, a server that stops answering is given up on at the next look,
// long before the server would hang up, and the check fails.
TEST_F(WatchTest, ACheckInItsOwnThreadEndsSoonOnceCalledOff) {
    mailtest::ScriptedServer server({"S: +OK ready", "C: CAPA", "PAUSE 3000", "DROP"});
    Use(server.Port());
    core::CheckInputs inputs;
    inputs.rows.push_back({"invoice", std::string(condition_text::kMark), "", "",
                           std::string(condition_text::kNotify)});
    auto cancel = std::make_shared<core::CheckCancel>();
    core::SnapshotNeeds needs(std::move(inputs), cancel);
    EXPECT_EQ(needs.Cell(kKeywordCol, 1), "invoice");
    EXPECT_EQ(needs.Cell(kKeywordCol, 2), "");
    auto check = std::async(std::launch::async, [&] { return watch_.RunCheck(needs); });
    EXPECT_EQ(check.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout);
    EXPECT_TRUE(watch_.CheckRunning());
    const auto calledOff = std::chrono::steady_clock::now();
    cancel->Cancel();
    ASSERT_EQ(check.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_LT(std::chrono::steady_clock::now() - calledOff, std::chrono::seconds(2));
    EXPECT_TRUE(check.get().failed);
    EXPECT_FALSE(watch_.CheckRunning());
    // A pause of the called-off check ends at once.
    const auto paused = std::chrono::steady_clock::now();
    EXPECT_THROW(needs.Pause(10'000), core::CheckCancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - paused, std::chrono::seconds(1));
}

// "会社" in Shift_JIS.
const std::string kWork = "\x89\xEF\x8E\xD0";
constexpr std::string_view kKey = "20260305001500invoice <b>12</b> & more\r\n";

// With a name, every line of the job log and every notification's text
// begins with it; the notification's title stays.
TEST_F(WatchTest, ANamedWatchNamesItselfInEveryLogLineAndNotification) {
    mailtest::ScriptedServer server({Session(kOneInvoice), {"DROP"}});
    Use(server.Port());
    watch_.SetName(kWork);
    EXPECT_EQ(watch_.Name(), kWork);
    needs_.keyword = "invoice";
    EXPECT_FALSE(Check().failed);
    EXPECT_TRUE(Check().failed);
    EXPECT_EQ(server.Finish(), "");
    ASSERT_EQ(view_.desktop.size(), 1u);
    EXPECT_EQ(view_.desktop[0].first, "invoice <b>12</b> & more");
    EXPECT_EQ(view_.desktop[0].second, "[会社] Taro <taro@example.jp>\nキーワード: invoice");
    ASSERT_GE(view_.logs.size(), 2u);
    for (const auto& line : view_.logs) {
        EXPECT_EQ(line.rfind("[会社] ", 0), 0u) << line;
    }
    EXPECT_EQ(watch_.IdleFailed("gone"), 5);
    EXPECT_EQ(view_.logs.back(), "[会社] IMAPの待ち受けの接続が切れました　理由:gone");
}

// Trouble told on the desktop names the mailbox too; a name taken away
// leaves the texts as they were.
TEST_F(WatchTest, TroubleOnTheDesktopNamesTheMailboxUntilTheNameIsGone) {
    Use(ClosedPort(), NotifyBy::Desktop, 1);
    watch_.SetName(kWork);
    EXPECT_TRUE(Check().failed);
    ASSERT_EQ(view_.desktop.size(), 1u);
    EXPECT_EQ(view_.desktop[0].first, "オルベリン: チェックに失敗しています");
    EXPECT_EQ(view_.desktop[0].second.rfind("[会社] チェックが1回続けて失敗しています", 0), 0u)
        << view_.desktop[0].second;

    watch_.SetName("");
    view_.logs.clear();
    EXPECT_EQ(watch_.IdleFailed("gone"), 5);
    EXPECT_EQ(view_.logs,
              (std::vector<std::string>{"IMAPの待ち受けの接続が切れました　理由:gone"}));
}

mode_t ModeOf(const std::filesystem::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// Mailbox 2 keeps its lists in MAILBOX2/, made owner-only with its first
// file; the first mailbox's files are not touched, and a message the first
// mailbox handled is handled again in the second.
TEST_F(SecondMailboxTest, WritesOnlyUnderItsOwnDirectory) {
    dir_.Write("SENDLIST.txt", std::string(kKey));
    dir_.Write("EXAMINED.txt", "first's\r\n");
    mailtest::ScriptedServer server(Session(kOneInvoice));
    Use(server.Port());
    needs_.keyword = "invoice";
    EXPECT_FALSE(Check().failed);
    EXPECT_EQ(server.Finish(), "");
    EXPECT_EQ(view_.desktop.size(), 1u);
    EXPECT_EQ(dir_.Read("MAILBOX2/SENDLIST.txt"), kKey);
    EXPECT_EQ(ModeOf(dir_ / "MAILBOX2"), 0700);
    EXPECT_EQ(dir_.Read("SENDLIST.txt"), kKey);
    EXPECT_EQ(dir_.Read("EXAMINED.txt"), "first's\r\n");
    EXPECT_EQ(dir_.EntryCount(), 3u) << "SENDLIST.txt, EXAMINED.txt and MAILBOX2 alone";

    watch_.ClearHandled();
    EXPECT_EQ(dir_.Read("MAILBOX2/SENDLIST.txt"), "");
    EXPECT_EQ(dir_.Read("SENDLIST.txt"), kKey);
}

// What the second mailbox handled before keeps it from acting again; the
// first mailbox's list does not count for it.
TEST_F(SecondMailboxTest, ReadsItsOwnLists) {
    std::filesystem::create_directory(dir_ / "MAILBOX2");
    dir_.Write("MAILBOX2/SENDLIST.txt", std::string(kKey));
    mailtest::ScriptedServer server(Session(kOneInvoice));
    Use(server.Port());
    needs_.keyword = "invoice";
    EXPECT_FALSE(Check().failed);
    EXPECT_EQ(server.Finish(), "");
    EXPECT_TRUE(view_.desktop.empty());
    EXPECT_FALSE(dir_.Exists("SENDLIST.txt"));
}

// A list that cannot be read is held by its own path: the first mailbox's
// list of the same name is saved as usual.
TEST_F(SecondMailboxTest, AnUnreadableListIsHeldByItsPath) {
    std::filesystem::create_directories(dir_ / "MAILBOX2" / "SENDLIST.txt");
    std::vector<std::string> told;
    watch_.ReadLists([&](const core::FileError& error) { told.emplace_back(error.what()); });
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("MAILBOX2/SENDLIST.txt"), std::string::npos) << told[0];
    EXPECT_TRUE(unread_.IsHeld("MAILBOX2/SENDLIST.txt"));
    EXPECT_FALSE(unread_.IsHeld("SENDLIST.txt"));
}

}  // namespace

// IDLE against scripted servers: new mail ends the wait, so do the time and
// a wake-up from another thread; a server that falls silent or drops the
// connection is an error, never a wait without end.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "mail/ImapClient.h"
#include "mail/MailError.h"
#include "mail/WakeSignal.h"
#include "tests/mail/imap_scripts.h"
#include "tests/servers/ScriptedServer.h"

namespace mail {
namespace {

using mailtest::ScriptedServer;
using test::Configure;
using test::Conversation;
using test::Selected;
using test::Then;

// name also becomes the test-name suffix.
struct IdleCase {
    const char* name;
    Conversation exchange;  // from "C: V3 IDLE" on, LOGOUT included
    // How long Idle may wait, in milliseconds.
    int timeoutMs;
    // The ending that Idle must report.
    ImapIdleEnd end;
};

class ImapIdleTest : public ::testing::TestWithParam<IdleCase> {};

TEST_P(ImapIdleTest, EndsAsTheServerSays) {
    // The shared prefix ends after SELECT, so IDLE takes tag V3.
    ScriptedServer server(Then(Selected(), GetParam().exchange));
    ImapClient client;
    Configure(client, server);
    client.Connect();
    (void)client.Select();
    // ASSERT: the default capabilities of Selected() must offer IDLE, or Idle would throw, as
    // RefusedOrNotOffered shows.
    ASSERT_TRUE(client.SupportsIdle());
    EXPECT_EQ(client.Idle(GetParam().timeoutMs), GetParam().end);
    // Every ending here leaves the session usable, which the following LOGOUT needs.
    EXPECT_TRUE(client.Connected());
    client.Disconnect();
    EXPECT_EQ(server.Finish(), "");
}

// In NewMessage a PAUSE, an untagged OK and a flag change are not news; only "4 EXISTS" ends the
// wait, then DONE is sent and the tagged OK read. RECENT above zero counts as new mail. EXISTS
// that arrives before "+" still counts, but DONE waits for the continuation. "0 RECENT" after DONE
// is no news. A tagged OK without DONE ends the wait as TimedOut, and no DONE is sent.
INSTANTIATE_TEST_SUITE_P(
    Servers, ImapIdleTest,
    ::testing::Values(IdleCase{"NewMessage",
                               {"C: V3 IDLE", "S: + idling", "PAUSE 150", "S: * OK Still here",
                                "S: * 3 FETCH (FLAGS (\\Seen))", "S: * 4 EXISTS", "C: DONE",
                                "S: V3 OK Idle completed", "C: V4 LOGOUT"},
                               10'000,
                               ImapIdleEnd::NewMail},
                      IdleCase{"RecentOfRev1",
                               {"C: V3 IDLE", "S: + idling", "S: * 1 RECENT", "C: DONE", "S: V3 OK",
                                "C: V4 LOGOUT"},
                               10'000,
                               ImapIdleEnd::NewMail},
                      // An expunge lowers the count: the next EXISTS of the same number is
                      // no new message.
                      IdleCase{"ExpungeIsNoNews",
                               {"C: V3 IDLE", "S: + idling", "S: * 2 EXPUNGE", "S: * 2 EXISTS",
                                "C: DONE", "S: V3 OK", "C: V4 LOGOUT"},
                               600,
                               ImapIdleEnd::TimedOut},
                      IdleCase{"NewsBeforeTheGoAhead",
                               {"C: V3 IDLE", "S: * 5 EXISTS", "S: + idling", "C: DONE", "S: V3 OK",
                                "C: V4 LOGOUT"},
                               10'000,
                               ImapIdleEnd::NewMail},
                      IdleCase{"TimeRunsOut",
                               {"C: V3 IDLE", "S: + idling", "C: DONE", "S: * 0 RECENT", "S: V3 OK",
                                "C: V4 LOGOUT"},
                               200,
                               ImapIdleEnd::TimedOut},
                      IdleCase{"ServerEndsTheIdleItself",
                               {"C: V3 IDLE", "S: + idling", "S: V3 OK timed out", "C: V4 LOGOUT"},
                               10'000,
                               ImapIdleEnd::TimedOut}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ImapIdle, WokenFromAnotherThread) {
    ScriptedServer server(
        Then(Selected(), {"C: V3 IDLE", "S: + idling", "C: DONE", "S: V3 OK", "C: V4 LOGOUT"}));
    ImapClient client;
    Configure(client, server);
    client.Connect();
    (void)client.Select();
    WakeSignal wake;
    // The waker sleeps 150 ms so that the wake arrives while the client is inside IDLE; the client
    // then sends DONE.
    std::thread waker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        wake.Wake();
    });
    // 20 s is far above the 150 ms, so only the wake can end this wait.
    EXPECT_EQ(client.Idle(20'000, &wake), ImapIdleEnd::Woken);
    // Joined before the signal is used again.
    waker.join();
    // Still raised: the next wait ends before anything is sent.
    EXPECT_EQ(client.Idle(20'000, &wake), ImapIdleEnd::Woken);
    // Clear lowers the signal; the script expects nothing more but LOGOUT.
    wake.Clear();
    EXPECT_FALSE(wake.IsRaised());
    client.Disconnect();
    EXPECT_EQ(server.Finish(), "");
}

TEST(ImapIdle, MailAnnouncedDuringACommandEndsTheNextWaitAtOnce) {
    // "4 EXISTS" arrives in the NOOP's answer, not during IDLE, so the script holds no IDLE at V4.
    ScriptedServer server(Then(
        Selected(),
        {"C: V3 NOOP", "S: * 4 EXISTS", "S: V3 OK", "C: V4 UID SEARCH UID 10:*", "S: * SEARCH 10",
         "S: V4 OK", "C: V5 IDLE", "S: + idling", "C: DONE", "S: V5 OK", "C: V6 LOGOUT"}));
    ImapClient client;
    Configure(client, server);
    client.Connect();
    (void)client.Select();
    EXPECT_TRUE(client.Noop());
    // The client keeps the news from NOOP and returns at once without sending IDLE.
    EXPECT_EQ(client.Idle(10'000), ImapIdleEnd::NewMail) << "no IDLE sent: the mail is there";
    // The argument plus one makes the range: 9 gives "UID 10:*".
    EXPECT_EQ(client.SearchNewUids(9), (std::vector<std::uint32_t>{10}));
    // The search cleared the news, so this Idle really idles and its 100 ms run out.
    EXPECT_EQ(client.Idle(100), ImapIdleEnd::TimedOut) << "the search took the news";
    client.Disconnect();
    EXPECT_EQ(server.Finish(), "");
}

// A link that died without a word: DONE gets no answer within the read
// time-out, and the wait ends in an error instead of going on.
struct DeadCase {
    const char* name;
    Conversation exchange;
    std::string begins;
};

class ImapDeadIdleTest : public ::testing::TestWithParam<DeadCase> {};

TEST_P(ImapDeadIdleTest, IsAnErrorAndClosesTheConnection) {
    ScriptedServer server(Then(Selected(), GetParam().exchange));
    ImapClient client;
    // A 500 ms read time-out. Idle(200) sends DONE after 200 ms and then waits up to 500 ms for
    // the answer.
    Configure(client, server, 500);
    client.Connect();
    (void)client.Select();
    try {
        (void)client.Idle(200);
        ADD_FAILURE() << "idled";
    } catch (const MailError& error) {
        EXPECT_TRUE(std::string(error.what()).starts_with(GetParam().begins)) << error.what();
    }
    // Unlike a refusal, a dead link leaves the client disconnected, so no LOGOUT is scripted and
    // Disconnect is not called.
    EXPECT_FALSE(client.Connected());
    EXPECT_EQ(server.Finish(), "");
}

// Silence after "+" ends in a read time-out whose text names the address. A drop and a BYE name
// the closing, and BYE adds the server's words. NoGoAhead gets no continuation at all.
INSTANTIATE_TEST_SUITE_P(
    Links, ImapDeadIdleTest,
    ::testing::Values(
        DeadCase{"SilentAfterDone",
                 {"C: V3 IDLE", "S: + idling", "SILENT"},
                 "IMAP IDLEに失敗しました　127.0.0.1:"},
        DeadCase{"Dropped",
                 {"C: V3 IDLE", "S: + idling", "DROP"},
                 "IMAP IDLEに失敗しました　サーバーが接続を閉じました"},
        DeadCase{"Bye",
                 {"C: V3 IDLE", "S: + idling", "S: * BYE Disconnected for inactivity.", "DROP"},
                 "IMAP IDLEに失敗しました　サーバーが接続を終了しました　サーバーの応答:* BYE "
                 "Disconnected for inactivity."},
        DeadCase{"NoGoAhead", {"C: V3 IDLE", "SILENT"}, "IMAP IDLEに失敗しました　127.0.0.1:"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ImapIdle, RefusedOrNotOffered) {
    // A tagged BAD to IDLE refuses it.
    ScriptedServer server(Then(Selected(), {"C: V3 IDLE", "S: V3 BAD not now", "C: V4 LOGOUT"}));
    ImapClient client;
    Configure(client, server);
    client.Connect();
    (void)client.Select();
    try {
        (void)client.Idle(1'000);
        ADD_FAILURE() << "idled";
    } catch (const MailError& error) {
        EXPECT_STREQ(error.what(), "IMAP IDLEに失敗しました　サーバーの応答:BAD not now");
    }
    // A refusal keeps the connection, so LOGOUT follows as V4.
    EXPECT_TRUE(client.Connected());
    client.Disconnect();
    EXPECT_EQ(server.Finish(), "");

    // No IDLE among these capabilities: the script holds only LOGOUT, so Idle must throw before it
    // sends anything.
    ScriptedServer plain(Then(Selected("IMAP4rev1 SASL-IR AUTH=PLAIN"), {"C: V3 LOGOUT"}));
    ImapClient old;
    Configure(old, plain);
    old.Connect();
    (void)old.Select();
    EXPECT_FALSE(old.SupportsIdle());
    EXPECT_THROW((void)old.Idle(1'000), MailError);
    old.Disconnect();
    EXPECT_EQ(plain.Finish(), "");
}

}  // namespace
}  // namespace mail

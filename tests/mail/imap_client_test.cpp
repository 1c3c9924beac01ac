// The IMAP client's session against scripted servers: selecting, searching,
// fetching with PEEK, untagged data in the middle of a command, and the
// failures a real server seldom produces.
#include "mail/ImapClient.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mail/MailError.h"
#include "tests/mail/imap_scripts.h"
#include "tests/servers/ScriptedServer.h"

namespace mail {
namespace {

using mailtest::ScriptedServer;
using test::Configure;
using test::Conversation;
using test::FetchReply;
using test::Selected;
using test::Then;

// The Subject is an ISO-2022-JP encoded word, which the header fetch must turn into the Shift_JIS
// text checked below.
const std::string kHeader7 =
    "Subject: =?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?=\r\nFrom: a@example.jp\r\n\r\n";
const std::string kHeader9 = "Subject: second\r\nFrom: Taro <taro@example.jp>\r\n\r\n";
// The body's second line starts with a dot, and the fetched message must keep it, as the bodyLines
// check expects.
const std::string kMessage9 = kHeader9 + "body line\r\n.dot\r\n";

TEST(ImapSession, SelectSearchFetchHeadersAndMessage) {
    // With last seen UID 4 the search asks for 5:*. The header fetch names 7 and 9 once each, in
    // ascending order, although FetchHeaders is given 9, 7, 9.
    Conversation script = Then(
        Selected(), {"C: V3 UID SEARCH UID 5:*", "S: * SEARCH 7 9", "S: V3 OK Search completed",
                     "C: V4 UID FETCH 7,9 (UID RFC822.SIZE BODY.PEEK[HEADER])"});
    // The extra text after the literal puts a FLAGS item after BODY[HEADER] in the same FETCH
    // response.
    script = Then(script, FetchReply(1, 7, "BODY[HEADER]", kHeader7, " FLAGS ())"));
    script = Then(script, FetchReply(2, 9, "BODY[HEADER]", kHeader9));
    script = Then(script,
                  {"S: V4 OK Fetch completed", "C: V5 UID FETCH 9 (UID RFC822.SIZE BODY.PEEK[])"});
    script = Then(script, FetchReply(2, 9, "BODY[]", kMessage9));
    script = Then(script, {"S: V5 OK Fetch completed", "C: V6 LOGOUT"});
    ScriptedServer server(script);
    ImapClient client;
    Configure(client, server);
    client.Connect();
    // Select with no arguments opens INBOX read-write, as the box checks show.
    const ImapMailbox box = client.Select();
    EXPECT_EQ(box.name, "INBOX");
    EXPECT_FALSE(box.readOnly);
    EXPECT_EQ(box.uidValidity, 1700000000U);
    EXPECT_EQ(box.uidNext, 10U);
    EXPECT_EQ(box.exists, 3U);
    EXPECT_EQ(client.SearchNewUids(4), (std::vector<std::uint32_t>{7, 9}));
    const auto headers = client.FetchHeaders({9, 7, 9});
    ASSERT_EQ(headers.size(), 2U);
    EXPECT_EQ(headers[0].uid, 7U);
    EXPECT_EQ(headers[0].size, kHeader7.size());
    EXPECT_EQ(headers[0].message.subject, "\x83\x65\x83X\x83g");  // テスト in Shift_JIS
    // headerOnly marks a message parsed from BODY[HEADER]; the whole-message fetch below must
    // leave it false.
    EXPECT_TRUE(headers[0].message.headerOnly);
    EXPECT_EQ(headers[1].message.SenderText(), "Taro <taro@example.jp>");
    // The whole fetch uses BODY.PEEK[], as the scripted command shows, so the server does not set
    // the Seen flag.
    const auto message = client.FetchMessage(9);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->size, kMessage9.size());
    EXPECT_EQ(message->message.subject, "second");
    EXPECT_EQ(message->message.bodyLines, (std::vector<std::string>{"body line", ".dot"}));
    EXPECT_FALSE(message->message.headerOnly);
    client.Disconnect();
    EXPECT_FALSE(client.Connected());
    EXPECT_EQ(server.Finish(), "");
}

// RFC 3501 6.4.8: "n:*" names the highest UID even when it is below n, so a
// server answers with the last message already seen.
struct SearchCase {
    const char* name;
    std::uint32_t lastSeen;
    Conversation replies;  // between the command and its tagged reply
    // This is the result SearchNewUids must give: only UIDs above lastSeen, each once, in
    // ascending order.
    std::vector<std::uint32_t> uids;
};

class ImapSearchTest : public ::testing::TestWithParam<SearchCase> {};

TEST_P(ImapSearchTest, GivesOnlyUidsAboveTheLastSeen) {
    const SearchCase& c = GetParam();
    Conversation script =
        Then(Selected(), {"C: V3 UID SEARCH UID " + std::to_string(c.lastSeen + 1) + ":*"});
    script = Then(Then(script, c.replies), {"S: V3 OK done", "C: V4 LOGOUT"});
    ScriptedServer server(script);
    ImapClient client;
    Configure(client, server);
    client.Connect();
    (void)client.Select();
    EXPECT_EQ(client.SearchNewUids(c.lastSeen), c.uids);
    client.Disconnect();
    EXPECT_EQ(server.Finish(), "");
}

// Traced: NewOnesAmongOld with lastSeen 9 drops 3, keeps 12 once and sorts to 10, 12.
// NoiseAndModSeq keeps 1 and 4, skipping x, 0 and the MODSEQ list. Esearch expands 3:6,9 to 3, 4,
// 5, 6, 9 and keeps those above 4: 5, 6, 9.
INSTANTIATE_TEST_SUITE_P(
    Replies, ImapSearchTest,
    ::testing::Values(
        SearchCase{"HighestBelowTheRange", 9, {"S: * SEARCH 9"}, {}},
        SearchCase{"NothingAtAll", 9, {"S: * SEARCH"}, {}},
        SearchCase{"NewOnesAmongOld", 9, {"S: * SEARCH 12 3 10 12"}, {10, 12}},
        SearchCase{"SplitOverResponses", 0, {"S: * SEARCH 1 2", "S: * SEARCH 5"}, {1, 2, 5}},
        SearchCase{"NoiseAndModSeq",
                   0,
                   {"S: * 4 EXISTS", "S: * SEARCH 1 x 0 (MODSEQ 5) 4", "S: * 2 EXPUNGE"},
                   {1, 4}},
        // IMAP4rev2 answers with ESEARCH (RFC 4731).
        SearchCase{"Esearch", 4, {"S: * ESEARCH (TAG \"V3\") UID ALL 3:6,9"}, {5, 6, 9}},
        SearchCase{"EsearchEmpty", 4, {"S: * ESEARCH (TAG \"V3\") UID"}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// With the largest UID as lastSeen, no range lastSeen+1:* exists. The script has no SEARCH line
// between SELECT and LOGOUT, so the empty answer comes without asking the server.
TEST(ImapSession, NoUidAboveTheLargestAskedNothing) {
    ScriptedServer server(Then(Selected(), {"C: V3 LOGOUT"}));
    ImapClient client;
    Configure(client, server);
    client.Connect();
    (void)client.Select();
    EXPECT_TRUE(client.SearchNewUids(4294967295U).empty());
    client.Disconnect();
    EXPECT_EQ(server.Finish(), "");
}

TEST(ImapSession, UntaggedNewsInTheMiddleOfAFetch) {
    // Only the FETCH for sequence 3 carries UID 9 and BODY[HEADER]. The flag-only FETCH responses,
    // EXISTS and the OK lines must be absorbed without adding headers.
    Conversation script =
        Then(Selected(), {"C: V3 UID FETCH 9 (UID RFC822.SIZE BODY.PEEK[HEADER])", "S: * 4 EXISTS",
                          "S: * 1 FETCH (FLAGS (\\Seen))", "S: * 2 FETCH (UID 8 FLAGS (\\Seen))",
                          "S: * OK [UIDVALIDITY 42] new", "S: * OK Still here"});
    script = Then(script, FetchReply(3, 9, "BODY[HEADER]", kHeader9));
    script =
        Then(script, {"S: * 1 EXPUNGE", "S: V3 OK done", "C: V4 NOOP", "S: V4 OK", "C: V5 LOGOUT"});
    ScriptedServer server(script);
    ImapClient client;
    Configure(client, server);
    client.Connect();
    (void)client.Select();
    const auto headers = client.FetchHeaders({9});
    ASSERT_EQ(headers.size(), 1U);
    EXPECT_EQ(headers[0].message.subject, "second");
    EXPECT_EQ(client.Mailbox().exists, 3U) << "4 EXISTS, then one EXPUNGE";
    EXPECT_EQ(client.Mailbox().uidValidity, 42U) << "a new UIDVALIDITY is for the watch to see";
    EXPECT_TRUE(client.Noop()) << "EXISTS grew: a message was announced";
    client.Disconnect();
    EXPECT_EQ(server.Finish(), "");
}

TEST(ImapSession, ChangedUidValidityBetweenSessions) {
    // Each session logs in, examines INBOX read-only and logs out; only the UIDVALIDITY differs.
    auto session = [](const char* validity) {
        Conversation c = test::LoggedIn();
        for (const std::string& line :
             {std::string("C: V2 EXAMINE \"INBOX\""), std::string("S: * 1 EXISTS"),
              "S: * OK [UIDVALIDITY " + std::string(validity) + "] ok",
              std::string("S: V2 OK [READ-ONLY] done"), std::string("C: V3 LOGOUT")}) {
            c.push_back(line);
        }
        return c;
    };
    // There is one conversation per connection: the first Connect gets UIDVALIDITY 100, the second
    // 200.
    ScriptedServer server(std::vector<Conversation>{session("100"), session("200")});
    ImapClient client;
    Configure(client, server);
    std::vector<std::uint32_t> seen;
    for (int i = 0; i < 2; ++i) {
        client.Connect();
        // ReadOnly mode sends EXAMINE instead of SELECT, and the READ-ONLY code in the tagged OK
        // sets readOnly.
        const ImapMailbox box = client.Select("INBOX", ImapMode::ReadOnly);
        EXPECT_TRUE(box.readOnly);
        seen.push_back(box.uidValidity);
        client.Disconnect();
    }
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{100, 200}));
    EXPECT_EQ(server.Finish(), "");
}

TEST(ImapSession, JapaneseFolderGoesInModifiedUtf7AndANoKeepsTheSession) {
    ScriptedServer server(
        Then(test::LoggedIn(), {"C: V2 SELECT \"&U,BTFw-\"", "S: V2 NO [NONEXISTENT] Unknown",
                                "C: V3 NOOP", "S: V3 OK", "C: V4 LOGOUT"}));
    ImapClient client;
    Configure(client, server);
    client.Connect();
    try {
        (void)client.Select("\xe5\x8f\xb0\xe5\x8c\x97");  // 台北
        ADD_FAILURE() << "selected";
    } catch (const MailError& error) {
        EXPECT_STREQ(error.what(),
                     "IMAP SELECTに失敗しました　サーバーの応答:NO [NONEXISTENT] Unknown");
        // serverReply holds the tagged NO without its tag V2.
        EXPECT_EQ(error.serverReply(), "NO [NONEXISTENT] Unknown");
    }
    EXPECT_TRUE(client.Connected());
    // The script holds no SEARCH line. After the failed SELECT no folder is selected, so the
    // search fails in the client.
    EXPECT_THROW((void)client.SearchNewUids(0), MailError) << "no folder is selected";
    // Noop gives false here because no message was announced.
    EXPECT_FALSE(client.Noop());
    client.Disconnect();
    EXPECT_EQ(server.Finish(), "");
}

// A failure of the connection closes it, and the error names the command.
struct FaultCase {
    // end defaults to empty, so most cases give the whole expected text.
    FaultCase(const char* name, Conversation replies, std::string what, std::string end = "")
        : name(name), replies(std::move(replies)), what(std::move(what)), end(std::move(end)) {}
    const char* name;
    Conversation replies;  // after the UID FETCH command
    std::string what;
    std::string end;  // when not empty, `what` is how the error begins and this how it ends
};

class ImapFaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(ImapFaultTest, ClosesTheConnection) {
    ScriptedServer server(Then(
        Then(Selected(), {"C: V3 UID FETCH 9 (UID RFC822.SIZE BODY.PEEK[])"}), GetParam().replies));
    ImapClient client;
    // The value 1'000 matches the one-second wait named in the Silent case's message.
    Configure(client, server, 1'000);
    client.Connect();
    (void)client.Select();
    try {
        (void)client.FetchMessage(9);
        ADD_FAILURE() << "fetched";
    } catch (const MessageTooLarge&) {
        ADD_FAILURE() << "not a message too large";
    } catch (const MailError& error) {
        const std::string what = error.what();
        if (GetParam().end.empty()) {
            EXPECT_EQ(what, GetParam().what);
        } else {
            EXPECT_TRUE(what.starts_with(GetParam().what) && what.ends_with(GetParam().end))
                << what;
        }
    }
    // Every case, whatever its error, must leave the client disconnected.
    EXPECT_FALSE(client.Connected());
    EXPECT_EQ(server.Finish(), "");
}

// Silent gives a prefix and a suffix because the host and port sit between them.
// HugeAnnouncedLiteral fails on the announced length 99999999999 alone, before any literal byte.
// AnotherTag answers command V3 with tag V7, and UnaskedContinuation sends + when no continuation
// was asked for.
INSTANTIATE_TEST_SUITE_P(
    Faults, ImapFaultTest,
    ::testing::Values(
        FaultCase{"ByeThenClosed",
                  {"S: * BYE Server shutting down", "DROP"},
                  "IMAP UID FETCHに失敗しました　サーバーが接続を終了しました　サーバーの応答:* "
                  "BYE Server shutting down"},
        FaultCase{"Dropped", {"DROP"}, "IMAP UID FETCHに失敗しました　サーバーが接続を閉じました"},
        FaultCase{"DroppedInsideTheLiteral",
                  {"S: * 1 FETCH (UID 9 BODY[] {100}", "S: only a little", "DROP"},
                  "IMAP UID FETCHに失敗しました　サーバーが接続を閉じました"},
        FaultCase{"Silent",
                  {"SILENT"},
                  "IMAP UID FETCHに失敗しました　127.0.0.1:",
                  "から1秒待っても応答がありません"},
        FaultCase{"HugeAnnouncedLiteral",
                  {"S: * 1 FETCH (UID 9 BODY[] {99999999999}", "SILENT"},
                  "IMAP UID FETCHに失敗しました　サーバーが上限の1024 "
                  "MiBを超える99999999999バイトのデータを送ると伝えてきました"},
        FaultCase{"AnotherTag",
                  {"S: V7 OK what"},
                  "IMAP UID FETCHに失敗しました　解釈できない応答です　サーバーの応答:V7 OK what"},
        FaultCase{"UnaskedContinuation",
                  {"S: + more please"},
                  "IMAP UID FETCHに失敗しました　解釈できない応答です　サーバーの応答:+ more "
                  "please"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mail

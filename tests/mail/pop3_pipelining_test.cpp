// The POP3 client's unique ids, header retrieval and planned runs against
// scripted servers. A server that lists PIPELINING receives the commands of
// a run before it answers; the scripts list them in the order they must come.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mail/MailError.h"
#include "mail/Pop3Client.h"
#include "tests/mail/message_summary.h"
#include "tests/servers/ScriptedServer.h"

namespace mail {
namespace {

using mailtest::Conversation;
using mailtest::ScriptedServer;
using Fetch = Pop3Client::Fetch;
using test::Summary;

constexpr std::size_t kWindow = Pop3Client::kPipelineWindow;
// A run that fills the window more than twice, so that replies are read
// while commands still go out.
constexpr int kLongRun = 2 * static_cast<int>(kWindow) + 3;

const std::vector<std::string> kPipelining = {"USER", "UIDL", "TOP", "PIPELINING"};
const std::vector<std::string> kOneAtATime = {"USER", "UIDL", "TOP"};

// The greeting, a CAPA reply listing `capabilities` (refused when none) and
// a USER/PASS login.
Conversation Login(const std::vector<std::string>& capabilities) {
    Conversation c = {"S: +OK ready", "C: CAPA"};
    if (capabilities.empty()) {
        c.push_back("S: -ERR unknown command");
    } else {
        c.push_back("S: +OK");
        for (const auto& line : capabilities) {
            c.push_back("S: " + line);
        }
        c.push_back("S: .");
    }
    c.insert(c.end(), {"C: USER joe", "S: +OK", "C: PASS secret", "S: +OK logged in"});
    return c;
}

Conversation Then(Conversation conversation, const Conversation& more) {
    conversation.insert(conversation.end(), more.begin(), more.end());
    return conversation;
}

void Configure(Pop3Client& client, const ScriptedServer& server, int readTimeoutMs = 5'000) {
    client.settings.host = "127.0.0.1";
    client.settings.port = server.Port();
    client.settings.username = "joe";
    client.settings.password = "secret";
    client.settings.options.readTimeoutMs = readTimeoutMs;
}

// A message of the scripted mailbox as lines without their line ends;
// nothing for a number the server refuses.
using Lines = std::vector<std::string>;
struct Stored {
    int number;
    std::optional<Lines> lines;
};

Lines Plain(int n) {
    const std::string i = std::to_string(n);
    return {"Subject: message " + i,
            "From: Sender " + i + " <s" + i + "@example.jp>",
            "Date: Tue, 5 Mar 2024 00:1" + std::to_string(n % 10) + ":00 +0000",
            "",
            "first line of " + i,
            ".a line that begins with a dot",
            "last line of " + i};
}

const Lines kJapanese = {"Subject: =?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?=",
                         "From: =?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?= <taro@example.jp>",
                         "Content-Type: text/plain; charset=ISO-2022-JP",
                         "Content-Transfer-Encoding: base64",
                         "",
                         "GyRCJUYlOSVIGyhC"};

const Lines kWithAttachment = {"Subject: with attachment",
                               "Content-Type: multipart/mixed; boundary=b",
                               "",
                               "--b",
                               "Content-Type: text/plain",
                               "",
                               ".the text",
                               "--b",
                               "Content-Type: application/octet-stream; name=a.bin",
                               "Content-Transfer-Encoding: base64",
                               "",
                               "QVRUQUNITUVOVA==",
                               "--b--"};

std::string Raw(const Lines& lines) {
    std::string raw;
    for (const auto& line : lines) {
        raw += line + "\r\n";
    }
    return raw;
}

// What TOP n 0 gives: the header and the empty line after it.
Lines HeaderOf(const Lines& lines) {
    Lines header;
    for (const auto& line : lines) {
        header.push_back(line);
        if (line.empty()) {
            break;
        }
    }
    return header;
}

std::string Command(int number, Fetch fetch) {
    return fetch == Fetch::Whole ? "RETR " + std::to_string(number)
                                 : "TOP " + std::to_string(number) + " 0";
}

// The server's reply to RETR or TOP, dot-stuffed.
Conversation Reply(const Stored& m, Fetch fetch) {
    if (!m.lines) {
        return {"S: -ERR no such message"};
    }
    Conversation c = {"S: +OK"};
    for (const auto& line : fetch == Fetch::Whole ? *m.lines : HeaderOf(*m.lines)) {
        c.push_back("S: " + (line.starts_with(".") ? "." + line : line));
    }
    c.push_back("S: .");
    return c;
}

// The conversation of a run over `box`: with PIPELINING the first commands
// go out together and then one more each time a reply has been read, the
// window ahead of the reply being read; without it command and reply alternate.
Conversation RunWire(const std::vector<Stored>& box, Fetch fetch, bool pipelining) {
    Conversation c;
    for (std::size_t k = 0; k < box.size(); ++k) {
        if (!pipelining) {
            c.push_back("C: " + Command(box[k].number, fetch));
        } else if (k == 0) {
            for (std::size_t j = 0; j < std::min(box.size(), kWindow + 1); ++j) {
                c.push_back("C: " + Command(box[j].number, fetch));
            }
        } else if (k + kWindow < box.size()) {
            c.push_back("C: " + Command(box[k + kWindow].number, fetch));
        }
        c = Then(c, Reply(box[k], fetch));
    }
    return c;
}

// What the client must give for a stored message, read from its raw text.
std::string Expected(const Stored& m, Fetch fetch) {
    if (!m.lines) {
        return Summary(std::nullopt);
    }
    return test::ExpectedSummary(Raw(*m.lines), fetch == Fetch::HeadersOnly);
}

std::optional<Message> Fetched(Pop3Client& client, int number, Fetch fetch) {
    return fetch == Fetch::Whole ? client.TryRetrieve(number) : client.TryRetrieveHeaders(number);
}

std::vector<Stored> Numbered(int from, int to) {
    std::vector<Stored> box;
    for (int n = from; n <= to; ++n) {
        box.push_back({n, Plain(n)});
    }
    return box;
}

const std::vector<Stored> kMixedBox = {
    {1, kJapanese}, {2, kWithAttachment}, {3, std::nullopt}, {5, Plain(5)}, {4, Plain(4)}};

// --- Capabilities, UIDL and TOP ---

TEST(Pop3CapabilitiesAfterConnect, AreWhatTheServerListedAndNothingWhenCapaIsRefused) {
    ScriptedServer server({Then(Login(kPipelining), {"C: QUIT"}), Then(Login({}), {"C: QUIT"})});
    Pop3Client client;
    Configure(client, server);
    EXPECT_FALSE(client.Capabilities().pipelining);
    client.Connect();
    EXPECT_TRUE(client.Capabilities().pipelining);
    EXPECT_TRUE(client.Capabilities().uidl);
    EXPECT_TRUE(client.Capabilities().top);
    EXPECT_TRUE(client.Capabilities().user);
    client.Connect();  // a new session forgets the old server's list
    EXPECT_FALSE(client.Capabilities().pipelining || client.Capabilities().uidl ||
                 client.Capabilities().top || client.Capabilities().user);
    client.Disconnect();
    EXPECT_EQ(server.Finish(), "");
}

TEST(Pop3UniqueIds, ListsTheValidLinesAndTheConnectionGoesOn) {
    ScriptedServer server(
        Then(Login(kOneAtATime),
             {"C: UIDL", "S: +OK unique-id listing follows", "S: 1 whqtswO00WBw418f9t5JxYwZ",
              "S: 2 QhdPYR:00WBw1Ph7x7", "S: 3", "S: 0 zero", "S: 2 again",
              "S: 4 " + std::string(71, 'x'), "S: 5 <1896.697170952@dbc.mtview.ca.us>",
              "S: 6 two words", "S: .", "C: STAT", "S: +OK 6 600", "C: QUIT"}));
    Pop3Client client;
    Configure(client, server);
    client.Connect();
    const auto ids = client.ListUniqueIds();
    ASSERT_TRUE(ids.has_value());
    EXPECT_EQ(*ids, (std::vector<UniqueId>{{1, "whqtswO00WBw418f9t5JxYwZ"},
                                           {2, "QhdPYR:00WBw1Ph7x7"},
                                           {5, "<1896.697170952@dbc.mtview.ca.us>"}}));
    EXPECT_EQ(client.CheckMessages(), 6);
    client.Disconnect();
    EXPECT_EQ(server.Finish(), "");
}

TEST(Pop3UniqueIds, RefusedUidlIsNothingAndTheConnectionGoesOn) {
    ScriptedServer server(
        Then(Login({}), {"C: UIDL", "S: -ERR not supported", "C: STAT", "S: +OK 0 0", "C: QUIT"}));
    Pop3Client client;
    Configure(client, server);
    client.Connect();
    EXPECT_EQ(client.ListUniqueIds(), std::nullopt);
    EXPECT_EQ(client.CheckMessages(), 0);
    client.Disconnect();
    EXPECT_EQ(server.Finish(), "");
}

TEST(Pop3UniqueIds, ReplyNotUnderstoodClosesWithoutQuit) {
    ScriptedServer server(Then(Login(kOneAtATime), {"C: UIDL", "S: 1 abc"}));
    Pop3Client client;
    Configure(client, server);
    client.Connect();
    try {
        (void)client.ListUniqueIds();
        ADD_FAILURE() << "no error";
    } catch (const MailError& e) {
        EXPECT_STREQ(e.what(),
                     "POP3 UIDLに失敗しました　解釈できない応答です　サーバーの応答:1 abc");
        EXPECT_EQ(e.serverReply(), "1 abc");
    }
    EXPECT_FALSE(client.Connected());
    EXPECT_EQ(server.Finish(), "");
}

TEST(Pop3Headers, TopGivesTheHeaderWithAnEmptyBody) {
    // A multipart header with nothing after it, and a server that sends a
    // body line although none was asked for.
    const Lines header = {
        "Subject: =?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?=", "From: Taro <taro@example.jp>",
        "Date: Tue, 5 Mar 2024 00:15:00 +0000", "Content-Type: multipart/mixed; boundary=b", ""};
    Conversation script = Then(Login(kOneAtATime), {"C: TOP 1 0", "S: +OK"});
    for (const auto& line : header) {
        script.push_back("S: " + line);
    }
    script = Then(script,
                  {"S: --b", "S: Content-Type: text/plain", "S: ", "S: body", "S: .", "C: TOP 2 0",
                   "S: -ERR no such message", "C: STAT", "S: +OK 1 99", "C: QUIT"});
    ScriptedServer server(script);
    Pop3Client client;
    Configure(client, server);
    client.Connect();
    const std::optional<Message> m = client.TryRetrieveHeaders(1);
    ASSERT_TRUE(m.has_value());
    const Message whole = ParseMessage(Raw(header));
    EXPECT_EQ(m->subject, whole.subject);
    EXPECT_EQ(m->SenderText(), whole.SenderText());
    EXPECT_EQ(m->date, whole.date);
    EXPECT_NE(m->subject, "");
    EXPECT_TRUE(m->parts.empty());
    EXPECT_TRUE(m->bodyLines.empty());
    EXPECT_EQ(client.TryRetrieveHeaders(2), std::nullopt);
    EXPECT_EQ(client.CheckMessages(), 1);
    client.Disconnect();
    EXPECT_EQ(server.Finish(), "");
}

// --- Planned runs ---

struct RunCase {
    const char* name;
    std::vector<Stored> box;
    Fetch fetch;
};

class Pop3PlannedRun : public ::testing::TestWithParam<RunCase> {};

// The same run with and without PIPELINING: the same messages, each as
// parsing its raw text gives, and on the wire what each kind of server must
// see (the script lists the client's lines in the order they must come).
TEST_P(Pop3PlannedRun, GivesTheSameMessagesWithAndWithoutPipelining) {
    const RunCase& c = GetParam();
    std::vector<int> numbers;
    std::vector<std::string> expected;
    for (const auto& m : c.box) {
        numbers.push_back(m.number);
        expected.push_back(Expected(m, c.fetch));
    }
    for (const bool pipelining : {true, false}) {
        SCOPED_TRACE(pipelining ? "PIPELINING" : "one at a time");
        ScriptedServer server(Then(Login(pipelining ? kPipelining : kOneAtATime),
                                   Then(RunWire(c.box, c.fetch, pipelining), {"C: QUIT"})));
        Pop3Client client;
        Configure(client, server);
        client.Connect();
        client.PlanRetrievals(numbers, c.fetch);
        std::vector<std::string> got;
        for (const int n : numbers) {
            got.push_back(Summary(Fetched(client, n, c.fetch)));
        }
        EXPECT_EQ(got, expected);
        client.Disconnect();
        EXPECT_EQ(server.Finish(), "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pop3, Pop3PlannedRun,
    ::testing::Values(RunCase{"WholeMessagesWithARefusedOne", kMixedBox, Fetch::Whole},
                      RunCase{"HeadersWithARefusedOne", kMixedBox, Fetch::HeadersOnly},
                      RunCase{"OneMessage", Numbered(7, 7), Fetch::Whole},
                      RunCase{"ExactlyTheWindowAndTheOneBeingRead",
                              Numbered(1, static_cast<int>(kWindow) + 1), Fetch::Whole},
                      // Past the window each reply read lets one more command go.
                      RunCase{"OverTwoWindowsOfMessages", Numbered(1, kLongRun), Fetch::Whole},
                      RunCase{"OverTwoWindowsOfHeaders", Numbered(1, kLongRun),
                              Fetch::HeadersOnly}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Pop3PlannedRun, RawRetrievalIsPartOfAWholePlan) {
    const auto box = Numbered(1, 3);
    ScriptedServer server(
        Then(Login(kPipelining), Then(RunWire(box, Fetch::Whole, true), {"C: QUIT"})));
    Pop3Client client;
    Configure(client, server);
    client.Connect();
    client.PlanRetrievals({1, 2, 3}, Fetch::Whole);
    EXPECT_EQ(client.RetrieveRaw(1), Raw(*box[0].lines));
    EXPECT_EQ(Summary(client.TryRetrieve(2)), Expected(box[1], Fetch::Whole));
    EXPECT_EQ(client.RetrieveRaw(3), Raw(*box[2].lines));
    client.Disconnect();
    EXPECT_EQ(server.Finish(), "");
}

// Asking for something else than the next planned retrieval, after the
// first of four planned ones: with PIPELINING the replies to RETR 2..4 are
// read and thrown away first, then every command goes alone.
struct OutOfPlan {
    const char* name;
    std::vector<std::string> capabilities;
    Conversation after;  // the wire after RETR 1's reply
    std::function<std::string(Pop3Client&)> ask;
    std::string answer;
};

const std::vector<Stored> kFour = Numbered(1, 4);

Conversation Replies(int from, int to) {
    Conversation c;
    for (int n = from; n <= to; ++n) {
        c = Then(c, Reply(kFour[n - 1], Fetch::Whole));
    }
    return c;
}

class Pop3OutOfPlan : public ::testing::TestWithParam<OutOfPlan> {};

TEST_P(Pop3OutOfPlan, ReadsWhatWasSentForAndGoesOnOneCommandAtATime) {
    const OutOfPlan& c = GetParam();
    const bool pipelining = c.capabilities == kPipelining;
    Conversation script = Login(c.capabilities);
    if (pipelining) {
        script = Then(script, {"C: RETR 1", "C: RETR 2", "C: RETR 3", "C: RETR 4"});
    } else {
        script.push_back("C: RETR 1");
    }
    script = Then(script, Reply(kFour[0], Fetch::Whole));
    script = Then(script, c.after);
    // The plan is gone: RETR 2 alone, and nothing sent ahead.
    script = Then(script,
                  Then({"C: RETR 2"}, Then(Replies(2, 2), {"C: STAT", "S: +OK 4 400", "C: QUIT"})));
    ScriptedServer server(script);
    Pop3Client client;
    Configure(client, server);
    client.Connect();
    client.PlanRetrievals({1, 2, 3, 4}, Fetch::Whole);
    EXPECT_EQ(Summary(client.TryRetrieve(1)), Expected(kFour[0], Fetch::Whole));
    EXPECT_EQ(c.ask(client), c.answer);
    EXPECT_EQ(Summary(client.TryRetrieve(2)), Expected(kFour[1], Fetch::Whole));
    EXPECT_EQ(client.CheckMessages(), 4);
    client.Disconnect();
    EXPECT_EQ(server.Finish(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Pop3, Pop3OutOfPlan,
    ::testing::Values(
        OutOfPlan{"Stat", kPipelining, Then(Replies(2, 4), {"C: STAT", "S: +OK 4 400"}),
                  [](Pop3Client& client) { return std::to_string(client.CheckMessages()); }, "4"},
        OutOfPlan{"AnotherMessage", kPipelining,
                  Then(Replies(2, 4), Then({"C: RETR 3"}, Replies(3, 3))),
                  [](Pop3Client& client) { return Summary(client.TryRetrieve(3)); },
                  Expected(kFour[2], Fetch::Whole)},
        OutOfPlan{"HeadersOfThePlannedMessage", kPipelining,
                  Then(Replies(2, 4), Then({"C: TOP 2 0"}, Reply(kFour[1], Fetch::HeadersOnly))),
                  [](Pop3Client& client) { return Summary(client.TryRetrieveHeaders(2)); },
                  Expected(kFour[1], Fetch::HeadersOnly)},
        OutOfPlan{"UniqueIds", kPipelining,
                  Then(Replies(2, 4), {"C: UIDL", "S: +OK", "S: 1 a", "S: 2 b", "S: ."}),
                  [](Pop3Client& client) {
                      const auto ids = client.ListUniqueIds();
                      return ids ? std::to_string(ids->size()) : "(none)";
                  },
                  "2"},
        OutOfPlan{"NewPlan", kPipelining,
                  Then(Replies(2, 4), Then({"C: TOP 4 0"}, Reply(kFour[3], Fetch::HeadersOnly))),
                  [](Pop3Client& client) {
                      client.PlanRetrievals({4}, Fetch::HeadersOnly);
                      return Summary(client.TryRetrieveHeaders(4));
                  },
                  Expected(kFour[3], Fetch::HeadersOnly)},
        // Without PIPELINING nothing went ahead: STAT follows RETR 1 at once.
        OutOfPlan{"StatWithoutPipelining",
                  kOneAtATime,
                  {"C: STAT", "S: +OK 4 400"},
                  [](Pop3Client& client) { return std::to_string(client.CheckMessages()); },
                  "4"}),
    [](const auto& info) { return std::string(info.param.name); });

// A pass stopped after the message it was reading: the replies already
// asked for are read, the DELE among them checked, and QUIT commits.
TEST(Pop3PlannedRun, StopInsideARunReadsWhatWasAskedForThenQuits) {
    Conversation script =
        Then(Login(kPipelining), {"C: RETR 1", "C: RETR 2", "C: RETR 3", "C: RETR 4"});
    script = Then(script, Reply(kFour[0], Fetch::Whole));
    script.push_back("C: DELE 1");
    script = Then(script, Then(Replies(2, 4), {"S: +OK marked", "C: QUIT", "S: +OK bye"}));
    ScriptedServer server(script);
    Pop3Client client;
    Configure(client, server);
    client.Connect();
    client.PlanRetrievals({1, 2, 3, 4}, Fetch::Whole);
    EXPECT_EQ(Summary(client.TryRetrieve(1)), Expected(kFour[0], Fetch::Whole));
    client.Delete(1);
    client.Disconnect();
    EXPECT_FALSE(client.Connected());
    EXPECT_EQ(server.Finish(), "");
}

TEST(Pop3PlannedRun, NewPlanBeginningWithWhatWasSentKeepsIt) {
    const auto box = Numbered(1, 4);
    // RETR 1..3 went out for the first plan; the second plan (2, 3, 4) takes
    // over RETR 2 and 3 and adds RETR 4.
    Conversation script = Login(kPipelining);
    script = Then(script, {"C: RETR 1", "C: RETR 2", "C: RETR 3"});
    script = Then(script, Reply(box[0], Fetch::Whole));
    script = Then(script, {"C: RETR 4"});
    for (int i = 1; i < 4; ++i) {
        script = Then(script, Reply(box[i], Fetch::Whole));
    }
    script.push_back("C: QUIT");
    ScriptedServer server(script);
    Pop3Client client;
    Configure(client, server);
    client.Connect();
    client.PlanRetrievals({1, 2, 3}, Fetch::Whole);
    EXPECT_EQ(Summary(client.TryRetrieve(1)), Expected(box[0], Fetch::Whole));
    client.PlanRetrievals({2, 3, 4}, Fetch::Whole);
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(Summary(client.TryRetrieve(i + 1)), Expected(box[i], Fetch::Whole));
    }
    client.Disconnect();
    EXPECT_EQ(server.Finish(), "");
}

TEST(Pop3PlannedRun, MessageTooLargeInTheMiddleLeavesTheRunInStep) {
    Conversation script = Then(Login(kPipelining), {"C: RETR 1", "C: RETR 2", "C: RETR 3"});
    script = Then(script, {"S: +OK", "S: Subject: one", "S: ", "S: fits", "S: .",
                           "S: +OK 100040 octets", "S: 0123456789", "HUGE 100000", "S: .", "S: +OK",
                           "S: Subject: three", "S: ", "S: fits too", "S: .", "C: QUIT"});
    ScriptedServer server(script);
    Pop3Client client;
    Configure(client, server);
    client.settings.maxMessageSize = 40;
    client.Connect();
    client.PlanRetrievals({1, 2, 3}, Fetch::Whole);
    EXPECT_EQ(client.Retrieve(1).bodyLines, Lines{"fits"});
    try {
        (void)client.TryRetrieve(2);
        ADD_FAILURE() << "no error";
    } catch (const MessageTooLarge& e) {
        EXPECT_STREQ(e.what(), "POP3 RETRに失敗しました　メール2が上限の40バイトを超えています");
        EXPECT_EQ(e.number(), 2);
        EXPECT_EQ(e.serverReply(), "+OK 100040 octets");
    }
    EXPECT_TRUE(client.Connected());
    EXPECT_EQ(client.Retrieve(3).bodyLines, Lines{"fits too"});
    client.Disconnect();
    EXPECT_EQ(server.Finish(), "");
}

// --- DELE inside a run ---

// Plan 1..n, each message retrieved and deleted, then `then`.
struct DeleCase {
    const char* name;
    int messages;
    Conversation wire;  // everything after the login
    std::function<void(Pop3Client&)> then;
    std::string what;  // the error, "" when none
    int retrieved;     // messages retrieved before it
    bool inStep;       // the connection stays usable after it
};

// The wire of such a run with PIPELINING, DELE `refused` (0: none) answered
// negatively and the script ending there. Every DELE goes out at once while
// replies are outstanding; its reply comes after those sent before it.
Conversation DeletingRun(int n, int refused) {
    const auto box = Numbered(1, n);
    Conversation c;
    const std::size_t first = std::min<std::size_t>(box.size(), kWindow + 1);
    for (std::size_t j = 0; j < first; ++j) {
        c.push_back("C: RETR " + std::to_string(box[j].number));
    }
    // The wire's order of replies: a DELE k is sent after RETR k's reply
    // has been read, behind every command sent so far.
    std::vector<std::string> sent;  // commands whose replies are not yet scripted
    for (std::size_t j = 0; j < first; ++j) {
        sent.push_back("RETR " + std::to_string(j + 1));
    }
    for (int k = 1; k <= n; ++k) {
        if (k > 1 && static_cast<std::size_t>(k - 1) + kWindow < box.size()) {
            const std::string more = "RETR " + std::to_string(k + static_cast<int>(kWindow));
            c.push_back("C: " + more);
            sent.push_back(more);
        }
        // Replies up to and including RETR k.
        while (!sent.empty()) {
            const std::string head = sent.front();
            sent.erase(sent.begin());
            if (head.starts_with("DELE")) {
                const int d = std::stoi(head.substr(5));
                c.push_back(d == refused ? "S: -ERR message " + std::to_string(d) + " is locked"
                                         : "S: +OK deleted");
                if (d == refused) {
                    return c;
                }
                continue;
            }
            c = Then(c, Reply(box[std::stoi(head.substr(5)) - 1], Fetch::Whole));
            if (head == "RETR " + std::to_string(k)) {
                break;
            }
        }
        c.push_back("C: DELE " + std::to_string(k));
        if (sent.empty()) {
            // Nothing outstanding: DELE waits for its reply, as without a plan.
            c.push_back(k == refused ? "S: -ERR message " + std::to_string(k) + " is locked"
                                     : "S: +OK deleted");
            if (k == refused) {
                return c;
            }
        } else {
            sent.push_back("DELE " + std::to_string(k));
        }
    }
    for (const auto& head : sent) {
        const int d = std::stoi(head.substr(5));
        c.push_back(d == refused ? "S: -ERR message " + std::to_string(d) + " is locked"
                                 : "S: +OK deleted");
        if (d == refused) {
            return c;
        }
    }
    return c;
}

class Pop3DeleInRun : public ::testing::TestWithParam<DeleCase> {};

TEST_P(Pop3DeleInRun, RefusalIsAnErrorWhereItIsReadAndNothingIsCommitted) {
    const DeleCase& c = GetParam();
    ScriptedServer server(Then(Login(kPipelining), c.wire));
    Pop3Client client;
    Configure(client, server);
    client.Connect();
    std::vector<int> numbers;
    for (int n = 1; n <= c.messages; ++n) {
        numbers.push_back(n);
    }
    client.PlanRetrievals(numbers, Fetch::Whole);
    std::string error;
    std::string serverReply;
    int retrieved = 0;
    try {
        for (const int n : numbers) {
            EXPECT_EQ(Summary(client.TryRetrieve(n)), Expected({n, Plain(n)}, Fetch::Whole));
            ++retrieved;
            client.Delete(n);
        }
        c.then(client);
    } catch (const MailError& e) {
        error = e.what();
        serverReply = e.serverReply();
    }
    EXPECT_EQ(error, c.what);
    if (!c.what.empty()) {
        EXPECT_EQ(serverReply,
                  c.what.substr(std::string("POP3 DELEに失敗しました　サーバーの応答:").size()));
        EXPECT_EQ(client.Connected(), c.inStep);
        client.Disconnect();  // QUIT only when still in step
    }
    EXPECT_EQ(retrieved, c.retrieved);
    // The script ends with QUIT only where the session is to be committed.
    EXPECT_EQ(server.Finish(), "");
}

const auto kDisconnect = [](Pop3Client& client) { client.Disconnect(); };
const auto kStat = [](Pop3Client& client) { (void)client.CheckMessages(); };

INSTANTIATE_TEST_SUITE_P(
    Pop3, Pop3DeleInRun,
    ::testing::Values(
        DeleCase{"AllAcceptedThenQuit", 3, Then(DeletingRun(3, 0), {"C: QUIT", "S: +OK bye"}),
                 kDisconnect, "", 3, false},
        DeleCase{"AllAcceptedOverSeveralWindows", kLongRun,
                 Then(DeletingRun(kLongRun, 0), {"C: QUIT", "S: +OK bye"}), kDisconnect, "",
                 kLongRun, false},
        DeleCase{"RefusedFoundByDisconnect", 3, DeletingRun(3, 1), kDisconnect,
                 "POP3 DELEに失敗しました　サーバーの応答:-ERR message 1 is locked", 3, false},
        DeleCase{"RefusedFoundByTheNextCommand", 3, DeletingRun(3, 2), kStat,
                 "POP3 DELEに失敗しました　サーバーの応答:-ERR message 2 is locked", 3, false},
        // DELE 1 goes out before the next command that refills the window:
        // its reply is read on the way to that retrieval's.
        DeleCase{"RefusedFoundByALaterRetrieval", kLongRun, DeletingRun(kLongRun, 1), kDisconnect,
                 "POP3 DELEに失敗しました　サーバーの応答:-ERR message 1 is locked",
                 static_cast<int>(kWindow) + 1, false},
        // With nothing outstanding DELE waits for its reply as without a
        // plan: the refusal comes at once and the session goes on to QUIT.
        DeleCase{"RefusedWithNothingOutstandingIsReadAtOnce", 1,
                 Then(DeletingRun(1, 1), {"C: QUIT", "S: +OK bye"}), kDisconnect,
                 "POP3 DELEに失敗しました　サーバーの応答:-ERR message 1 is locked", 1, true}),
    [](const auto& info) { return std::string(info.param.name); });

// --- A connection that fails in the middle of a run ---

struct RunFailure {
    const char* name;
    Conversation wire;  // after the login
    int readTimeoutMs;
    std::string what;
};

class Pop3RunFailure : public ::testing::TestWithParam<RunFailure> {};

// Plan 1..3, retrieve and delete each: the failure is a MailError, the
// connection is closed without QUIT and the next session works.
TEST_P(Pop3RunFailure, IsACleanErrorAndTheNextConnectionWorks) {
    const RunFailure& c = GetParam();
    ScriptedServer server({Then(Login(kPipelining), c.wire),
                           Then(Login(kPipelining), {"C: STAT", "S: +OK 3 300", "C: QUIT"})});
    Pop3Client client;
    Configure(client, server, c.readTimeoutMs);
    client.Connect();
    client.PlanRetrievals({1, 2, 3}, Fetch::Whole);
    try {
        for (int n = 1; n <= 3; ++n) {
            (void)client.TryRetrieve(n);
            client.Delete(n);
        }
        client.Disconnect();
        ADD_FAILURE() << "no error";
    } catch (const MailError& e) {
        EXPECT_EQ(std::string(e.what()).substr(0, c.what.size()), c.what);
        EXPECT_EQ(e.serverReply(), "");
    }
    EXPECT_FALSE(client.Connected());
    client.Connect();
    EXPECT_EQ(client.CheckMessages(), 3);
    client.Disconnect();
    EXPECT_EQ(server.Finish(), "");
}

const Conversation kThreeSent = {"C: RETR 1", "C: RETR 2", "C: RETR 3"};

INSTANTIATE_TEST_SUITE_P(
    Pop3, Pop3RunFailure,
    ::testing::Values(RunFailure{"DroppedInsideTheSecondMessage",
                                 Then(Then(kThreeSent, Reply({1, Plain(1)}, Fetch::Whole)),
                                      {"C: DELE 1", "S: +OK", "S: Subject: two", "DROP"}),
                                 5'000, "POP3 RETRに失敗しました　サーバーが接続を閉じました"},
                      RunFailure{
                          "DroppedBeforeTheDeleReplies",
                          Then(Then(kThreeSent,
                                    Then(Reply({1, Plain(1)}, Fetch::Whole),
                                         Then({"C: DELE 1"}, Reply({2, Plain(2)}, Fetch::Whole)))),
                               Then({"C: DELE 2"}, Then(Reply({3, Plain(3)}, Fetch::Whole),
                                                        {"C: DELE 3", "DROP"}))),
                          5'000, "POP3 DELEに失敗しました　サーバーが接続を閉じました"},
                      // Lists PIPELINING, then never answers the run.
                      RunFailure{"SilentAfterTheCommands", Then(kThreeSent, {"SILENT"}), 300,
                                 "POP3 RETRに失敗しました　127.0.0.1:"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mail

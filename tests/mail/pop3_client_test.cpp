// The POP3 client against scripted servers: exact transcripts and the
// failures a real server will not produce.
#include "mail/Pop3Client.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <vector>

#include "mail/MailError.h"
#include "tests/mail/test_support.h"
#include "tests/servers/ScriptedServer.h"

namespace mail {
namespace {

using mailtest::Conversation;
using mailtest::ScriptedServer;

// Greeting, a refused CAPA, then USER and PASS with the credentials Configure sets. A refused CAPA
// sends the client down the USER/PASS path, so every script built with Then(kLogin, ...) starts
// from a logged-in session.
const Conversation kLogin = {"S: +OK ready", "C: CAPA",        "S: -ERR",         "C: USER joe",
                             "S: +OK",       "C: PASS secret", "S: +OK logged in"};

// Takes the first script by value and appends the second to that copy, so a shared script such as
// kLogin is never changed. Nested calls like Then(Then(a, b), c) build a script from three pieces.
Conversation Then(Conversation conversation, const Conversation& more) {
    conversation.insert(conversation.end(), more.begin(), more.end());
    return conversation;
}

// Points the client at the scripted server on loopback, using the user name and password that
// kLogin expects. Tests that expect a dead or silent connection pass a shorter read timeout so
// they finish quickly.
void Configure(Pop3Client& client, const ScriptedServer& server, int readTimeoutMs = 5'000) {
    client.settings.host = "127.0.0.1";
    client.settings.port = server.Port();
    client.settings.username = "joe";
    client.settings.password = "secret";
    client.settings.options.readTimeoutMs = readTimeoutMs;
}

// A whole session: count, retrieve with header decoding and dot-unstuffing, mark for deletion,
// then QUIT.
TEST(Pop3Transcript, CountRetrieveDeleteQuit) {
    // "..leading dot" must lose its stuffed dot. The B: line ends in a bare LF rather than CRLF,
    // and the client must still split it as a line of its own. The lone "." ends the multi-line
    // reply.
    ScriptedServer server(Then(kLogin, {
                                           "C: STAT",
                                           "S: +OK 2 320",
                                           "C: RETR 1",
                                           "S: +OK 120 octets",
                                           "S: Subject: =?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?=",
                                           "S: From: Taro <taro@example.jp>",
                                           "S: ",
                                           "S: ..leading dot",
                                           "B: bare LF line\\n",
                                           "S: .",
                                           "C: DELE 1",
                                           "S: +OK marked",
                                           "C: QUIT",
                                           "S: +OK bye",
                                       }));
    Pop3Client client;
    Configure(client, server);
    client.Connect();
    EXPECT_TRUE(client.Connected());
    // From "+OK 2 320", only the first number, the message count, is returned.
    EXPECT_EQ(client.CheckMessages(), 2);
    const Message m = client.Retrieve(1);
    // The encoded-word subject is compared byte for byte with the expected bytes, so any change in
    // the client's output encoding shows up here.
    EXPECT_EQ(m.subject, "\x83\x65\x83X\x83g");  // テスト
    EXPECT_EQ(m.SenderText(), "Taro <taro@example.jp>");
    // Header lines and the blank separator are not body lines; only the two lines after the blank
    // line are kept.
    EXPECT_EQ(m.bodyLines, (std::vector<std::string>{".leading dot", "bare LF line"}));
    client.Delete(1);
    client.Disconnect();
    EXPECT_FALSE(client.Connected());
    // An empty result from Finish is the check that the client sent exactly the scripted lines and
    // nothing more.
    EXPECT_EQ(server.Finish(), "");
}

// Deletions take effect with the QUIT: after a DELE only a positive reply to
// it says they did.
struct QuitAfterDele {
    // Also used as the suffix of each instantiated test's name, through the lambda passed to
    // INSTANTIATE_TEST_SUITE_P.
    const char* name;
    Conversation end;   // after "C: QUIT"
    const char* error;  // empty: Disconnect succeeds
};

class QuitAfterDeleTest : public ::testing::TestWithParam<QuitAfterDele> {};

// The script always ends with the client's QUIT, followed by whatever the parameter's `end`
// supplies as the server's answer.
TEST_P(QuitAfterDeleTest, OnlyAPositiveReplyCommitsTheDeletions) {
    ScriptedServer server(
        Then(Then(kLogin, {"C: DELE 1", "S: +OK marked", "C: QUIT"}), GetParam().end));
    Pop3Client client;
    // A one-second read timeout keeps the Silent case short.
    Configure(client, server, 1'000);
    client.Connect();
    client.Delete(1);
    // An empty `error` means the QUIT reply confirmed the deletions.
    if (std::string(GetParam().error).empty()) {
        EXPECT_NO_THROW(client.Disconnect());
    } else {
        try {
            client.Disconnect();
            // Reached only if Disconnect returned normally although no "+OK" answered the QUIT.
            ADD_FAILURE() << "QUIT passed for committed";
        } catch (const MailError& error) {
            // A substring match, because the error text wraps the server's words or the command
            // name in more context.
            EXPECT_NE(std::string(error.what()).find(GetParam().error), std::string::npos)
                << error.what();
        }
    }
    // Whatever the QUIT got back, the client counts itself disconnected afterwards.
    EXPECT_FALSE(client.Connected());
    EXPECT_EQ(server.Finish(), "");
}

// In the ConnectionLost and Silent cases there is no reply text to quote, so the error only has to
// name the QUIT command. The Silent case can fail only after the one-second read timeout.
INSTANTIATE_TEST_SUITE_P(Replies, QuitAfterDeleTest,
                         ::testing::Values(QuitAfterDele{"Positive", {"S: +OK bye"}, ""},
                                           QuitAfterDele{
                                               "Negative",
                                               {"S: -ERR some deleted messages not removed"},
                                               "some deleted messages not removed"},
                                           QuitAfterDele{"ConnectionLost", {"DROP"}, "QUIT"},
                                           QuitAfterDele{"Silent", {"SILENT"}, "QUIT"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Stuffed dots are removed only at the start of a line: "..." becomes "..", a single leading dot
// before "x" is dropped, and "a.b" is kept. Every line, the last included, ends in CRLF.
TEST(Pop3Transcript, RawMessageKeepsDotsInsideLinesAndEndsEveryLineInCrLf) {
    ScriptedServer server(
        Then(kLogin, {"C: RETR 3", "S: +OK", "S: a.b", "S: ...", "S: .x", "S: .", "C: QUIT"}));
    Pop3Client client;
    Configure(client, server);
    client.Connect();
    EXPECT_EQ(client.RetrieveRaw(3), "a.b\r\n..\r\nx\r\n");
    client.Disconnect();
    EXPECT_EQ(server.Finish(), "");
}

// Retrieve turns a negative RETR reply into a default Message instead of throwing. The following
// STAT proves the connection is still in step.
TEST(Pop3Transcript, NegativeRetrIsTheEmptyMessageAndTheConnectionGoesOn) {
    ScriptedServer server(
        Then(kLogin, {"C: RETR 9", "S: -ERR no such message", "C: STAT", "S: +OK 0 0", "C: QUIT"}));
    Pop3Client client;
    Configure(client, server);
    client.Connect();
    const Message m = client.Retrieve(9);
    EXPECT_EQ(m.subject, "");
    EXPECT_EQ(m.SenderText(), "");
    // The stamp of a date left at its default value.
    EXPECT_EQ(m.date.Stamp(), "18991230000000");
    EXPECT_TRUE(m.parts.empty() && m.bodyLines.empty());
    EXPECT_EQ(client.CheckMessages(), 0);
    client.Disconnect();
    EXPECT_EQ(server.Finish(), "");
}

// serverReply is empty where the connection dropped, because then no reply line exists.
struct LoginFailure {
    const char* name;
    Conversation conversation;
    std::string what;
    std::string serverReply;
};

class Pop3Login : public ::testing::TestWithParam<LoginFailure> {};

// Each case ends in the client's QUIT, except DroppedAfterUser, where the connection is already
// gone and nothing more is sent.
TEST_P(Pop3Login, FailureClosesTheConnectionSendingQuit) {
    ScriptedServer server(GetParam().conversation);
    Pop3Client client;
    Configure(client, server);
    try {
        client.Connect();
        ADD_FAILURE() << "Connect succeeded";
    } catch (const MailError& e) {
        // Compared exactly, including the server reply the client appends to its message.
        EXPECT_EQ(e.what(), GetParam().what);
        EXPECT_EQ(e.serverReply(), GetParam().serverReply);
    }
    EXPECT_FALSE(client.Connected());
    EXPECT_EQ(server.Finish(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Pop3, Pop3Login,
    ::testing::Values(
        LoginFailure{"NegativeGreeting",
                     {"S: -ERR go away", "C: QUIT"},
                     "POP3サーバーが接続を断りました　サーバーの応答:-ERR go away",
                     "-ERR go away"},
        LoginFailure{"UserRefused",
                     {"S: +OK", "C: CAPA", "S: -ERR", "C: USER joe", "S: -ERR unknown", "C: QUIT"},
                     "POP3 USERに失敗しました　サーバーの応答:-ERR unknown",
                     "-ERR unknown"},
        LoginFailure{"WrongPassword",
                     {"S: +OK", "C: CAPA", "S: -ERR", "C: USER joe", "S: +OK", "C: PASS secret",
                      "S: -ERR [AUTH] Authentication failed.", "C: QUIT"},
                     "POP3 PASSに失敗しました　サーバーの応答:-ERR [AUTH] Authentication failed.",
                     "-ERR [AUTH] Authentication failed."},
        LoginFailure{"DroppedAfterUser",
                     {"S: +OK", "C: CAPA", "S: -ERR", "C: USER joe", "DROP"},
                     "POP3 USERに失敗しました　サーバーが接続を閉じました",
                     ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The login a server's CAPA reply and the settings lead to, on the wire.
// An empty `what`: the login works and the client ends with QUIT.
struct LoginCase {
    // Each case sets its own credentials, APOP choice and security mode. The defaults match what
    // Configure sets.
    const char* name;
    Conversation conversation;
    std::string what;  // the error, "" when the login works
    std::string serverReply;
    std::string username = "joe";
    std::string password = "secret";
    bool useApop = false;
    Pop3Security security = Pop3Security::None;
};

// "AUTH PLAIN" with the base64 of "\0joe\0secret" (RFC 4616).
constexpr const char* kPlainAnswer = "AGpvZQBzZWNyZXQ=";

class Pop3LoginWay : public ::testing::TestWithParam<LoginCase> {};

// Unlike the other login tests, a failure here also checks that no form of the password reaches
// the error text or the kept server reply.
TEST_P(Pop3LoginWay, SendsExactlyTheScriptAndNeverLetsThePasswordOut) {
    const LoginCase& c = GetParam();
    ScriptedServer server(c.conversation);
    Pop3Client client;
    Configure(client, server);
    // These overrides happen after Configure, so the LoginCase fields decide what the client
    // sends.
    client.settings.username = c.username;
    client.settings.password = c.password;
    client.settings.useApop = c.useApop;
    client.settings.security = c.security;
    if (c.what.empty()) {
        client.Connect();
        EXPECT_TRUE(client.Connected());
        client.Disconnect();
    } else {
        try {
            client.Connect();
            ADD_FAILURE() << "Connect succeeded";
        } catch (const CertificateError& e) {
            ADD_FAILURE() << "not a certificate problem: " << e.what();
        } catch (const MailError& e) {
            EXPECT_EQ(e.what(), c.what);
            EXPECT_EQ(e.serverReply(), c.serverReply);
            // Checks the plain password and the AUTH PLAIN answer in both strings. For example, in
            // PassWrongPasswordEchoedIsHidden the server's "secret" must come back as "[hidden]".
            for (const std::string& secret : {c.password, std::string(kPlainAnswer)}) {
                EXPECT_EQ(std::string(e.what()).find(secret), std::string::npos) << secret;
                EXPECT_EQ(e.serverReply().find(secret), std::string::npos) << secret;
            }
        }
        // A failed login never leaves the client connected.
        EXPECT_FALSE(client.Connected());
    }
    EXPECT_EQ(server.Finish(), "");
}

// The CAPA reply of a server offering AUTH PLAIN, and of one that does not.
const Conversation kCapaPlain = {"C: CAPA",
                                 "S: +OK Capability list follows",
                                 "S: TOP",
                                 "S: UIDL",
                                 "S: SASL LOGIN PLAIN",
                                 "S: USER",
                                 "S: ."};
// Has no SASL line, so the client has nothing to choose but USER and PASS.
const Conversation kCapaUserOnly = {"C: CAPA", "S: +OK", "S: USER", "S: UIDL", "S: ."};

// RFC 1939's APOP example.
const char* const kApopGreeting = "S: +OK POP3 server ready <1896.697170952@dbc.mtview.ca.us>";

// CAPA and the settings decide the login. A SASL line listing PLAIN leads to AUTH PLAIN with the
// answer sent inline. A "+ " continuation is answered with the same answer once, and a second
// continuation is answered with "*". With useApop set, a greeting timestamp wins over PLAIN; with
// no timestamp, nothing is sent but QUIT. StartTls without STLS in CAPA fails before any
// credentials go out. A CR or LF in the user name stops the login before it is sent. A non-POP3
// CAPA reply closes the connection without QUIT.
INSTANTIATE_TEST_SUITE_P(
    Pop3, Pop3LoginWay,
    ::testing::Values(
        LoginCase{
            "AuthPlainWhenTheServerListsIt",
            Then(Then({"S: +OK ready"}, kCapaPlain),
                 {std::string("C: AUTH PLAIN ") + kPlainAnswer, "S: +OK logged in", "C: QUIT"}),
            "", "", "joe", "secret", false, Pop3Security::None},
        LoginCase{"AuthPlainAnswersAContinuation",
                  Then(Then({"S: +OK ready"}, kCapaPlain),
                       {std::string("C: AUTH PLAIN ") + kPlainAnswer, "S: + ",
                        std::string("C: ") + kPlainAnswer, "S: +OK logged in", "C: QUIT"}),
                  "", "", "joe", "secret", false, Pop3Security::None},
        LoginCase{"UserPassWithoutSasl",
                  Then(Then({"S: +OK ready"}, kCapaUserOnly),
                       {"C: USER joe", "S: +OK", "C: PASS secret", "S: +OK", "C: QUIT"}),
                  "", "", "joe", "secret", false, Pop3Security::None},
        LoginCase{"UserPassWhenSaslListsNoPlain",
                  {"S: +OK ready", "C: CAPA", "S: +OK", "S: SASL CRAM-MD5 GSSAPI", "S: .",
                   "C: USER joe", "S: +OK", "C: PASS secret", "S: +OK", "C: QUIT"},
                  "",
                  "",
                  "joe",
                  "secret",
                  false,
                  Pop3Security::None},
        LoginCase{"UserPassWithoutCapa",
                  {"S: +OK ready", "C: CAPA", "S: -ERR unknown command", "C: USER joe", "S: +OK",
                   "C: PASS secret", "S: +OK", "C: QUIT"},
                  "",
                  "",
                  "joe",
                  "secret",
                  false,
                  Pop3Security::None},
        LoginCase{"ApopRfc1939Example",
                  Then(Then({kApopGreeting}, kCapaPlain),
                       {"C: APOP mrose c4c9334bac560ecc979e58001b3e22fb",
                        "S: +OK maildrop has 1 message (369 octets)", "C: QUIT"}),
                  "", "", "mrose", "tanstaaf", true, Pop3Security::None},
        LoginCase{"ApopWithoutTimestampIsRefusedBeforeSending",
                  Then(Then({"S: +OK POP3 server ready"}, kCapaPlain), {"C: QUIT"}),
                  "POP3 APOPに失敗しました　サーバーがAPOPに対応していません"
                  "(挨拶にタイムスタンプがありません)　サーバーの応答:+OK POP3 server ready",
                  "+OK POP3 server ready", "joe", "secret", true, Pop3Security::None},
        LoginCase{"ApopRefused",
                  Then(Then({kApopGreeting}, kCapaUserOnly),
                       {"C~ APOP joe ", "S: -ERR permission denied", "C: QUIT"}),
                  "POP3 APOPに失敗しました　サーバーの応答:-ERR permission denied",
                  "-ERR permission denied", "joe", "secret", true, Pop3Security::None},
        LoginCase{"StartTlsWithoutStlsIsRefusedBeforeSending",
                  Then(Then({"S: +OK ready"}, kCapaPlain), {"C: QUIT"}),
                  "POP3 STLSに失敗しました　サーバーがSTLSに対応していません", "", "joe", "secret",
                  false, Pop3Security::StartTls},
        LoginCase{"StartTlsRefusedByTheServer",
                  {"S: +OK ready", "C: CAPA", "S: +OK", "S: STLS", "S: SASL PLAIN", "S: .",
                   "C: STLS", "S: -ERR TLS not available now", "C: QUIT"},
                  "POP3 STLSに失敗しました　サーバーの応答:-ERR TLS not available now",
                  "-ERR TLS not available now",
                  "joe",
                  "secret",
                  false,
                  Pop3Security::StartTls},
        LoginCase{
            "AuthPlainWrongPassword",
            Then(Then({"S: +OK ready"}, kCapaPlain),
                 {std::string("C: AUTH PLAIN ") + kPlainAnswer,
                  "S: -ERR [AUTH] Authentication failed.", "C: QUIT"}),
            "POP3 AUTH PLAINに失敗しました　サーバーの応答:-ERR [AUTH] Authentication failed.",
            "-ERR [AUTH] Authentication failed.", "joe", "secret", false, Pop3Security::None},
        LoginCase{"AuthPlainSecondContinuationIsCancelled",
                  Then(Then({"S: +OK ready"}, kCapaPlain),
                       {std::string("C: AUTH PLAIN ") + kPlainAnswer, "S: + ",
                        std::string("C: ") + kPlainAnswer, "S: + ", "C: *",
                        "S: -ERR authentication cancelled", "C: QUIT"}),
                  "POP3 AUTH PLAINに失敗しました　サーバーの応答:-ERR authentication cancelled",
                  "-ERR authentication cancelled", "joe", "secret", false, Pop3Security::None},
        // A server quoting what it got must not carry the secret to a log.
        LoginCase{"AuthPlainEchoedAnswerIsHidden",
                  Then(Then({"S: +OK ready"}, kCapaPlain),
                       {std::string("C: AUTH PLAIN ") + kPlainAnswer,
                        std::string("S: -ERR bad response ") + kPlainAnswer, "C: QUIT"}),
                  "POP3 AUTH PLAINに失敗しました　サーバーの応答:-ERR bad response [hidden]",
                  "-ERR bad response [hidden]", "joe", "secret", false, Pop3Security::None},
        LoginCase{"PassWrongPasswordEchoedIsHidden",
                  Then(Then({"S: +OK ready"}, kCapaUserOnly),
                       {"C: USER joe", "S: +OK", "C: PASS secret",
                        "S: -ERR password secret is wrong", "C: QUIT"}),
                  "POP3 PASSに失敗しました　サーバーの応答:-ERR password [hidden] is wrong",
                  "-ERR password [hidden] is wrong", "joe", "secret", false, Pop3Security::None},
        LoginCase{"AuthPlainDropped",
                  Then(Then({"S: +OK ready"}, kCapaPlain),
                       {std::string("C: AUTH PLAIN ") + kPlainAnswer, "DROP"}),
                  "POP3 AUTH PLAINに失敗しました　サーバーが接続を閉じました", "", "joe", "secret",
                  false, Pop3Security::None},
        // Out of step after a reply that is no POP3: closed without QUIT.
        LoginCase{"CapaReplyNotUnderstood",
                  {"S: +OK ready", "C: CAPA", "S: 220 smtp.example.jp ESMTP"},
                  "POP3 CAPAに失敗しました　解釈できない応答です　サーバーの応答:220 "
                  "smtp.example.jp ESMTP",
                  "220 smtp.example.jp ESMTP",
                  "joe",
                  "secret",
                  false,
                  Pop3Security::None},
        // A line break in the user name would be a command of its own.
        LoginCase{"LineBreakInTheUserNameIsNotSent",
                  Then(Then({"S: +OK ready"}, kCapaPlain), {"C: QUIT"}),
                  "POP3のログインをしませんでした　ユーザーIDかパスワードに改行かNULバイトが"
                  "含まれています",
                  "", "joe\r\nDELE 1", "secret", false, Pop3Security::None}),
    [](const auto& info) { return std::string(info.param.name); });

// ClientLines shows every line the client sent, so the check covers more than the scripted order
// that Finish verifies.
TEST(Pop3LoginWay, StartTlsWithoutStlsLeavesNoPasswordOnTheWire) {
    ScriptedServer server(Then(Then({"S: +OK ready"}, kCapaPlain), {"C: QUIT"}));
    Pop3Client client;
    Configure(client, server);
    client.settings.security = Pop3Security::StartTls;
    EXPECT_THROW(client.Connect(), MailError);
    EXPECT_EQ(server.Finish(), "");
    // Only what holds no secret went out: no user name, no password, in
    // no encoding.
    EXPECT_EQ(server.ClientLines(), (std::vector<std::string>{"CAPA", "QUIT"}));
}

// `what` is the full expected error text, compared exactly.
struct SessionFailure {
    const char* name;
    Conversation after;  // what follows the login
    std::string what;
};

class Pop3Failure : public ::testing::TestWithParam<SessionFailure> {};

// Runs STAT, RETR 1 and DELE 1 until the first error.
TEST_P(Pop3Failure, IsAMailErrorWithAReadableText) {
    // Each script stops where its failure should happen. Later steps are never reached, because
    // the first error throws.
    ScriptedServer server(Then(kLogin, GetParam().after));
    Pop3Client client;
    Configure(client, server);
    client.Connect();
    try {
        (void)client.CheckMessages();
        (void)client.Retrieve(1);
        client.Delete(1);
        ADD_FAILURE() << "no error";
    } catch (const MailError& e) {
        EXPECT_EQ(e.what(), GetParam().what);
    }
    // Disconnect runs after every failure. It sends QUIT only where the script expects one, and it
    // must not throw where the connection was already closed because of a drop, garbage or an
    // overlong line.
    client.Disconnect();
    EXPECT_EQ(server.Finish(), "");
}

// "+OK -1 0" counts as malformed: a negative count is rejected like text. HUGE sends a line of the
// given length, 2 MiB here, which is over the 1 MiB cap on reply lines. After a garbage or
// overlong reply the client is out of step, so the script has no QUIT.
INSTANTIATE_TEST_SUITE_P(
    Pop3, Pop3Failure,
    ::testing::Values(
        SessionFailure{"NegativeStat",
                       {"C: STAT", "S: -ERR busy", "C: QUIT"},
                       "POP3 STATに失敗しました　サーバーの応答:-ERR busy"},
        SessionFailure{"MalformedStat",
                       {"C: STAT", "S: +OK lots", "C: QUIT"},
                       "POP3 STATに失敗しました　解釈できない応答です　サーバーの応答:+OK lots"},
        SessionFailure{"NegativeCountInStat",
                       {"C: STAT", "S: +OK -1 0", "C: QUIT"},
                       "POP3 STATに失敗しました　解釈できない応答です　サーバーの応答:+OK -1 0"},
        SessionFailure{"DeleRefused",
                       {"C: STAT", "S: +OK 1 10", "C: RETR 1", "S: +OK", "S: .", "C: DELE 1",
                        "S: -ERR message 1 already deleted", "C: QUIT", "S: +OK bye"},
                       "POP3 DELEに失敗しました　サーバーの応答:-ERR message 1 already deleted"},
        // The connection is gone: nothing more is sent, QUIT included.
        SessionFailure{"DroppedMidRetr",
                       {"C: STAT", "S: +OK 1 10", "C: RETR 1", "S: +OK", "S: Subject: x", "DROP"},
                       "POP3 RETRに失敗しました　サーバーが接続を閉じました"},
        SessionFailure{"GarbageRetrReply",
                       {"C: STAT", "S: +OK 1 10", "C: RETR 1", "S: what?"},
                       "POP3 RETRに失敗しました　解釈できない応答です　サーバーの応答:what?"},
        // Reply lines keep their cap; message content has none (see below).
        SessionFailure{"TwoMebibyteStatReply",
                       {"C: STAT", "HUGE 2097152"},
                       "POP3 STATに失敗しました　サーバーが1 MiBを超える長さの行を送ってきました"},
        SessionFailure{"TwoMebibyteRetrReply",
                       {"C: STAT", "S: +OK 1 10", "C: RETR 1", "HUGE 2097152"},
                       "POP3 RETRに失敗しました　サーバーが1 MiBを超える長さの行を送ってきました"}),
    [](const auto& info) { return std::string(info.param.name); });

// Both ways of retrieving: parsed on the way (only text kept) and whole.
enum class Way { kParsed, kRaw };

// Runs either path to the same result. With the raw path, an empty RetrieveRaw result, as on a
// negative reply, gives an empty vector, just as Retrieve gives an empty Message.
std::vector<std::string> BodyLinesVia(Pop3Client& client, int number, Way way) {
    if (way == Way::kParsed) {
        return client.Retrieve(number).bodyLines;
    }
    const auto raw = client.RetrieveRaw(number);
    return raw ? ParseMessage(*raw).bodyLines : std::vector<std::string>{};
}

class Pop3Retrieve : public ::testing::TestWithParam<Way> {};

// kLong is 5 << 20, which is 5,242,880 bytes: five times the reply-line cap. It is accepted
// because it is message content, not a reply line.
TEST_P(Pop3Retrieve, LineOfFiveMebibytesIsContentAndTheNextMessageFollows) {
    constexpr std::size_t kLong = std::size_t{5} << 20;
    ScriptedServer server(Then(
        kLogin,
        {"C: RETR 1", "S: +OK", "S: Subject: long", "S: ", "HUGE " + std::to_string(kLong), "S: .",
         "C: RETR 2", "S: +OK", "S: Subject: short", "S: ", "S: ..dot", "S: .", "C: QUIT"}));
    Pop3Client client;
    Configure(client, server);
    client.Connect();
    const std::vector<std::string> first = BodyLinesVia(client, 1, GetParam());
    // The HUGE line is the only body line and consists of 'x' alone.
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].size(), kLong);
    EXPECT_EQ(first[0].find_first_not_of('x'), std::string::npos);
    // The second RETR proves that reading the long line left the connection in step.
    EXPECT_EQ(BodyLinesVia(client, 2, GetParam()), std::vector<std::string>{".dot"});
    client.Disconnect();
    EXPECT_EQ(server.Finish(), "");
}

// maxMessageSize is 30, while the message is about 100,040 bytes. The client must throw
// MessageTooLarge and still read up to the terminating dot, so that RETR 2 reads its own reply.
TEST_P(Pop3Retrieve, MessageOverTheSizeCapIsReadToItsEndAndTheConnectionGoesOn) {
    ScriptedServer server(Then(kLogin, {"C: RETR 1", "S: +OK 100040 octets", "S: 0123456789",
                                        "HUGE 100000", "S: 0123456789", "S: .", "C: RETR 2",
                                        "S: +OK", "S: ", "S: fits", "S: .", "C: QUIT"}));
    Pop3Client client;
    Configure(client, server);
    client.settings.maxMessageSize = 30;
    client.Connect();
    try {
        (void)BodyLinesVia(client, 1, GetParam());
        ADD_FAILURE() << "no error";
    } catch (const MessageTooLarge& e) {
        // The text carries the message number, 1, and the limit, 30.
        EXPECT_STREQ(e.what(), "POP3 RETRに失敗しました　メール1が上限の30バイトを超えています");
        EXPECT_EQ(e.number(), 1);
        EXPECT_EQ(e.limit(), 30u);
        // The kept server reply is the "+OK" status line of the RETR, not a content line.
        EXPECT_EQ(e.serverReply(), "+OK 100040 octets");
    }
    // An oversized message does not close the connection.
    EXPECT_TRUE(client.Connected());
    EXPECT_EQ(BodyLinesVia(client, 2, GetParam()), std::vector<std::string>{"fits"});
    client.Disconnect();
    EXPECT_EQ(server.Finish(), "");
}

// Names the two instantiations after the retrieval path.
INSTANTIATE_TEST_SUITE_P(Pop3, Pop3Retrieve, ::testing::Values(Way::kParsed, Way::kRaw),
                         [](const auto& info) {
                             return std::string(info.param == Way::kParsed ? "Parsed" : "Raw");
                         });

// TryRetrieve keeps a non-text part's content type without its parameters, drops its body, and
// unstuffs the text part.
TEST(Pop3Retrieve, AttachmentBodyIsNotKeptButTheTextIs) {
    ScriptedServer server(Then(
        kLogin, {"C: RETR 1", "S: +OK", "S: Subject: with attachment",
                 "S: Content-Type: multipart/mixed; boundary=b", "S: ", "S: --b",
                 "S: Content-Type: text/plain", "S: ", "S: ..the text", "S: --b",
                 "S: Content-Type: application/octet-stream; name=a.bin",
                 "S: Content-Transfer-Encoding: base64", "S: ", "S: QVRUQUNITUVOVA==", "S: --b--",
                 "S: .", "C: RETR 2", "S: -ERR no such message", "C: QUIT"}));
    Pop3Client client;
    Configure(client, server);
    client.Connect();
    // TryRetrieve returns no value on a negative reply, as the RETR 2 check below shows, where
    // Retrieve would return an empty Message.
    const std::optional<Message> m = client.TryRetrieve(1);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->subject, "with attachment");
    ASSERT_EQ(m->parts.size(), 2u);
    EXPECT_TRUE(m->parts[0].isText);
    EXPECT_EQ(m->parts[0].content, ".the text");
    EXPECT_FALSE(m->parts[1].isText);
    EXPECT_EQ(m->parts[1].contentType, "application/octet-stream");
    EXPECT_EQ(m->parts[1].content, "");
    EXPECT_EQ(client.TryRetrieve(2), std::nullopt);
    client.Disconnect();
    EXPECT_EQ(server.Finish(), "");
}

// Connect must try each resolved address until one accepts.
TEST(Pop3Connect, HostNameWithSeveralAddressesFallsBackToTheOneThatAnswers) {
    // "localhost" may give ::1 before 127.0.0.1; the scripted server listens
    // on 127.0.0.1 only.
    ScriptedServer server(Then(kLogin, {"C: QUIT"}));
    Pop3Client client;
    Configure(client, server);
    client.settings.host = "localhost";
    client.Connect();
    client.Disconnect();
    EXPECT_EQ(server.Finish(), "");
}

// A 400 ms read timeout while the idle callback is counted.
TEST(Pop3Timeout, SilentServerTimesOutWithinTheReadTimeoutCallingIdle) {
    ScriptedServer server(Then(kLogin, {"C: STAT", "SILENT"}));
    Pop3Client client;
    Configure(client, server, 400);
    int idleCalls = 0;
    // The callback runs on the client's waiting thread, so a plain int captured by reference is
    // enough.
    client.settings.options.idle = [&idleCalls] { ++idleCalls; };
    client.Connect();
    const auto start = std::chrono::steady_clock::now();
    try {
        (void)client.CheckMessages();
        ADD_FAILURE() << "no time-out";
    } catch (const MailError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "POP3 STATに失敗しました　127.0.0.1:" + std::to_string(server.Port()) +
                      "から400ミリ秒待っても応答がありません");
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // Elapsed time is at least the timeout, and the 5-second bound catches a wait that ignores it.
    EXPECT_GE(elapsed, std::chrono::milliseconds(400));
    EXPECT_LT(elapsed, std::chrono::seconds(5));
    EXPECT_GE(idleCalls, 3);           // called every 50 ms; slack for a loaded machine
    EXPECT_FALSE(client.Connected());  // out of step: closed without QUIT
    EXPECT_EQ(server.Finish(), "");
}

// Settings are set by hand here, since there is no scripted server to give a port.
TEST(Pop3Connect, RefusedConnectionIsAReadableError) {
    Pop3Client client;
    client.settings.host = "127.0.0.1";
    // A port with no listener, so the connect is refused.
    client.settings.port = test::UnusedPort();
    EXPECT_THROW(
        {
            try {
                client.Connect();
            } catch (const MailError& e) {
                EXPECT_EQ(std::string(e.what()),
                          "127.0.0.1:" + std::to_string(client.settings.port) +
                              "に接続できません　詳細:Connection refused");
                // Rethrown so that EXPECT_THROW also sees the MailError after its text has been
                // checked.
                throw;
            }
        },
        MailError);
    EXPECT_FALSE(client.Connected());
}

TEST(Pop3Connect, UnansweredConnectTimesOutWithinTheConnectTimeout) {
    // Linux drops the handshake of a listener whose accept queue is full, so
    // our connection attempt gets no answer at all.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zero-initialized, so the port is 0 and bind picks a free one. getsockname then reads back
    // which port it chose.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    // A backlog of 0 lets the filler connections fill the accept queue.
    ASSERT_EQ(::listen(listener, 0), 0);
    std::vector<int> fillers;
    // Non-blocking connects whose results are ignored; they only need to occupy the queue.
    for (int i = 0; i < 3; ++i) {
        fillers.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
        (void)::connect(fillers.back(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    }
    Pop3Client client;
    client.settings.host = "127.0.0.1";
    client.settings.port = ntohs(addr.sin_port);
    // The error text below must name this 300 ms.
    client.settings.options.connectTimeoutMs = 300;
    const auto start = std::chrono::steady_clock::now();
    try {
        client.Connect();
        ADD_FAILURE() << "connected";
    } catch (const MailError& e) {
        EXPECT_EQ(std::string(e.what()), "127.0.0.1:" + std::to_string(client.settings.port) +
                                             "への接続が300ミリ秒で時間切れになりました");
    }
    // An upper bound only: the client must give up near its timeout and not wait for the system's
    // own connect timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // The fillers and the listener are closed by hand, since nothing else owns these descriptors.
    for (const int fd : fillers) {
        ::close(fd);
    }
    ::close(listener);
}

// The .invalid suffix is reserved and never resolves, so resolution must fail with a MailError.
TEST(Pop3Connect, UnknownHostIsAReadableError) {
    Pop3Client client;
    client.settings.host = "no-such-host.invalid";
    EXPECT_THROW(client.Connect(), MailError);
}

// A command before Connect throws, while Disconnect with no connection returns without error.
TEST(Pop3Connect, CommandsWithoutAConnectionFail) {
    Pop3Client client;
    EXPECT_THROW((void)client.CheckMessages(), MailError);
    client.Disconnect();  // harmless
}

}  // namespace
}  // namespace mail

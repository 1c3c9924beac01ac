// The IMAP client's deletion (move to the trash, expunge of one UID, or the
// mark alone) and the size cap on fetched messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mail/ImapClient.h"
#include "mail/MailError.h"
#include "tests/mail/imap_scripts.h"
#include "tests/servers/ScriptedServer.h"

namespace mail {
namespace {

using mailtest::ScriptedServer;
using test::Configure;
using test::Conversation;
using test::Selected;
using test::Then;

// What the server offers decides how a message leaves the folder; never by
// a plain EXPUNGE, which would also take what the user marked elsewhere.
struct DeleteCase {
    // Also the test-name suffix, through the name generator at the end of the instantiation, so it
    // must stay a valid gtest name: letters, digits and underscores only.
    const char* name;
    // The capability list the scripted server advertises before SELECT; the tokens here alone
    // decide whether the client moves, expunges one UID or only marks.
    std::string capabilities;
    // "C:" lines are what the client must send and "S:" lines what the server answers, in that
    // order, down to LOGOUT.
    Conversation exchange;  // from the first command after SELECT (V3)
    // The value Delete(9) must return for this server.
    ImapDeletion result;
};

// Parameterized over DeleteCase so one body checks every capability combination listed below.
class ImapDeleteTest : public ::testing::TestWithParam<DeleteCase> {};

TEST_P(ImapDeleteTest, TakesTheMessageOutTheWayTheServerAllows) {
    const DeleteCase& c = GetParam();
    // Then joins the shared login-and-SELECT prefix to the case's own exchange, so the script
    // covers the whole session.
    ScriptedServer server(Then(Selected(c.capabilities), c.exchange));
    ImapClient client;
    Configure(client, server);
    client.Connect();
    (void)client.Select();
    // UID 9 is the UID that each case's script expects in its STORE, MOVE or EXPUNGE line.
    EXPECT_EQ(client.Delete(9), c.result);
    client.Disconnect();
    // An empty string from Finish is the pass condition; any other text is the mismatch, which
    // EXPECT_EQ prints.
    EXPECT_EQ(server.Finish(), "");
    for (const auto& line : server.ClientLines()) {
        // Checked on each line: "V5 UID EXPUNGE 9" ends in " 9" and passes, while a bare "V5
        // EXPUNGE" would end in " EXPUNGE" and fail.
        EXPECT_FALSE(line.ends_with(" EXPUNGE")) << "a plain EXPUNGE: " << line;
    }
}

// The trash name can arrive as a literal, {11} then "Deleted Box", and must be quoted in the MOVE
// because of its space. Without LIST-EXTENDED the client lists every folder and matches the
// lowercase \trash attribute. When no folder is a trash, or there is no MOVE, it marks the message
// and expunges only UID 9. It sends no LIST at all without MOVE, even when SPECIAL-USE is offered,
// and it stops at the mark without UIDPLUS.
INSTANTIATE_TEST_SUITE_P(
    Servers, ImapDeleteTest,
    ::testing::Values(
        DeleteCase{
            "MoveToTheSpecialUseTrash",
            "IMAP4rev1 AUTH=PLAIN SASL-IR MOVE UIDPLUS SPECIAL-USE LIST-EXTENDED",
            {"C: V3 LIST (SPECIAL-USE) \"\" \"*\"", "S: * LIST (\\HasNoChildren \\Sent) \"/\" Sent",
             "S: * LIST (\\HasNoChildren \\Trash) \"/\" {11}", "S: Deleted Box",
             "S: V3 OK List completed", "C: V4 UID MOVE 9 \"Deleted Box\"",
             "S: * OK [COPYUID 1 9 3] Moved", "S: * 2 EXPUNGE", "S: V4 OK Move completed",
             "C: V5 LOGOUT"},
            ImapDeletion::Moved},
        DeleteCase{"PlainListWithoutListExtended",
                   "IMAP4rev1 AUTH=PLAIN SASL-IR MOVE",
                   {"C: V3 LIST \"\" \"*\"", "S: * LIST (\\HasNoChildren) \".\" INBOX",
                    "S: * LIST (\\HasNoChildren \\trash) \".\" \"[Gmail]/Trash\"", "S: V3 OK done",
                    "C: V4 UID MOVE 9 \"[Gmail]/Trash\"", "S: V4 OK done", "C: V5 LOGOUT"},
                   ImapDeletion::Moved},
        DeleteCase{"MoveWithoutATrashExpungesTheOneUid",
                   "IMAP4rev1 AUTH=PLAIN SASL-IR MOVE UIDPLUS",
                   {"C: V3 LIST \"\" \"*\"", "S: * LIST (\\HasNoChildren) \"/\" INBOX",
                    "S: V3 OK done", "C: V4 UID STORE 9 +FLAGS.SILENT (\\Deleted)", "S: V4 OK done",
                    "C: V5 UID EXPUNGE 9", "S: * 2 EXPUNGE", "S: V5 OK done", "C: V6 LOGOUT"},
                   ImapDeletion::Expunged},
        DeleteCase{"UidPlusWithoutMove",
                   "IMAP4rev1 AUTH=PLAIN SASL-IR UIDPLUS",
                   {"C: V3 UID STORE 9 +FLAGS.SILENT (\\Deleted)", "S: V3 OK done",
                    "C: V4 UID EXPUNGE 9", "S: V4 OK done", "C: V5 LOGOUT"},
                   ImapDeletion::Expunged},
        DeleteCase{"NeitherMarksOnly",
                   "IMAP4rev1 AUTH=PLAIN SASL-IR",
                   {"C: V3 UID STORE 9 +FLAGS.SILENT (\\Deleted)", "S: V3 OK done", "C: V4 LOGOUT"},
                   ImapDeletion::MarkedOnly},
        DeleteCase{"NeitherMarksOnlyEvenWithATrash",
                   "IMAP4rev1 AUTH=PLAIN SASL-IR SPECIAL-USE",
                   {"C: V3 UID STORE 9 +FLAGS.SILENT (\\Deleted)", "S: V3 OK done", "C: V4 LOGOUT"},
                   ImapDeletion::MarkedOnly}),
    [](const auto& info) { return std::string(info.param.name); });

// IMAP4rev2 has SASL-IR, MOVE and SPECIAL-USE in its base protocol, listed or not.
TEST(ImapDelete, Rev2MovesWithoutListingMove) {
    // The greeting lists only IMAP4rev2 and AUTH=PLAIN, yet the client puts its answer on the
    // AUTHENTICATE line and later sends LIST (SPECIAL-USE) and UID MOVE. ENABLE comes before
    // SELECT, which moves SELECT to tag V3.
    ScriptedServer server(
        {"S: * OK [CAPABILITY IMAP4rev2 AUTH=PLAIN] ready",
         std::string("C: V1 AUTHENTICATE PLAIN ") + test::kPlainAnswer,
         "S: V1 OK [CAPABILITY IMAP4rev2] in", "C: V2 ENABLE IMAP4rev2", "S: * ENABLED IMAP4rev2",
         "S: V2 OK", "C: V3 SELECT \"INBOX\"", "S: * 1 EXISTS", "S: V3 OK [READ-WRITE] ok",
         "C: V4 LIST (SPECIAL-USE) \"\" \"*\"", "S: * LIST (\\Trash) \"/\" \"Trash\"", "S: V4 OK",
         "C: V5 UID MOVE 9 \"Trash\"", "S: V5 OK", "C: V6 LOGOUT"});
    ImapClient client;
    Configure(client, server);
    client.Connect();
    (void)client.Select();
    EXPECT_EQ(client.Delete(9), ImapDeletion::Moved);
    client.Disconnect();
    EXPECT_EQ(server.Finish(), "");
}

TEST(ImapDelete, TheTrashIsAskedForOncePerConnection) {
    // The script holds a single LIST, so the second Delete has to reuse the trash name found by
    // the first; a second LIST would not match "V5 UID MOVE 8".
    ScriptedServer server(
        Then(Selected(), {"C: V3 LIST (SPECIAL-USE) \"\" \"*\"", "S: * LIST (\\Trash) \"/\" Trash",
                          "S: V3 OK", "C: V4 UID MOVE 7 \"Trash\"", "S: V4 OK",
                          "C: V5 UID MOVE 8 \"Trash\"", "S: V5 OK", "C: V6 LOGOUT"}));
    ImapClient client;
    Configure(client, server);
    client.Connect();
    (void)client.Select();
    EXPECT_EQ(client.Delete(7), ImapDeletion::Moved);
    EXPECT_EQ(client.Delete(8), ImapDeletion::Moved);
    client.Disconnect();
    EXPECT_EQ(server.Finish(), "");
}

TEST(ImapDelete, ARefusedMoveIsAnErrorWithTheServersWords) {
    // The MOVE is refused with a tagged NO that carries a response code.
    ScriptedServer server(Then(
        Selected(),
        {"C: V3 LIST (SPECIAL-USE) \"\" \"*\"", "S: * LIST (\\Trash) \"/\" Trash", "S: V3 OK",
         "C: V4 UID MOVE 7 \"Trash\"", "S: V4 NO [OVERQUOTA] Quota exceeded", "C: V5 LOGOUT"}));
    ImapClient client;
    Configure(client, server);
    client.Connect();
    (void)client.Select();
    // Reaching ADD_FAILURE means Delete returned instead of throwing.
    try {
        (void)client.Delete(7);
        ADD_FAILURE() << "deleted";
    } catch (const MailError& error) {
        // The message ends with the server's reply without its tag, response code included.
        EXPECT_STREQ(error.what(),
                     "IMAP UID MOVEに失敗しました　サーバーの応答:NO [OVERQUOTA] Quota exceeded");
    }
    // A NO fails the command, not the link: the session stays open and LOGOUT follows as V5.
    EXPECT_TRUE(client.Connected());
    client.Disconnect();
    EXPECT_EQ(server.Finish(), "");
}

TEST(ImapDelete, AFolderOpenedReadOnlyDeletesNothing) {
    // Nothing follows EXAMINE but LOGOUT, so the client has to refuse the deletion before it sends
    // any STORE, LIST or MOVE.
    ScriptedServer server(Then(
        test::LoggedIn(), {"C: V2 EXAMINE \"INBOX\"", "S: V2 OK [READ-ONLY] ok", "C: V3 LOGOUT"}));
    ImapClient client;
    Configure(client, server);
    client.Connect();
    (void)client.Select("INBOX", ImapMode::ReadOnly);
    // Any command sent here would break the script, which Finish reports.
    EXPECT_THROW((void)client.Delete(7), MailError);
    client.Disconnect();
    EXPECT_EQ(server.Finish(), "");
}

// Past the cap the message is read to its end and dropped: the next command
// goes on in step.
TEST(ImapFetchCap, MessageOverTheCapIsTooLargeAndTheSessionGoesOn) {
    const std::string big(5000, 'x');
    // The script is built in three pieces: the oversized fetch, a quoted body, then a fetch of a
    // message that is gone.
    Conversation script = Then(Selected(), {"C: V3 UID FETCH 9 (UID RFC822.SIZE BODY.PEEK[])"});
    // The literal declares 5002 bytes, over the 1000-byte cap set below. The client must still
    // read all of them, then ")" and "V3 OK", before the V4 line can be matched.
    script = Then(script,
                  {"S: * 2 FETCH (UID 9 RFC822.SIZE 5002 BODY[] {5002}", "HUGE 5000", "S: )",
                   "S: V3 OK done", "C: V4 UID FETCH 9 (UID RFC822.SIZE BODY.PEEK[])",
                   "S: * 2 FETCH (UID 9 BODY[] \"Subject: a \\\"q\\\" \\\\ b\")", "S: V4 OK done"});
    // A tagged OK with no FETCH response: the UID is no longer in the folder.
    script = Then(script, {"C: V5 UID FETCH 9 (UID RFC822.SIZE BODY.PEEK[])", "S: V5 OK gone",
                           "C: V6 LOGOUT"});
    ScriptedServer server(script);
    ImapClient client;
    Configure(client, server);
    // The cap is set after Configure so that it is not overwritten.
    client.settings.maxMessageSize = 1000;
    client.Connect();
    (void)client.Select();
    try {
        (void)client.FetchRaw(9);
        ADD_FAILURE() << "fetched";
    } catch (const MessageTooLarge& error) {
        // number() is the UID that was asked for, and limit() is the cap in bytes.
        EXPECT_EQ(error.number(), 9);
        EXPECT_EQ(error.limit(), 1000U);
        EXPECT_STREQ(error.what(),
                     "IMAP UID FETCHに失敗しました　メール(UID 9)が上限の1000バイトを超えています");
    }
    // ASSERT, so that the later fetches do not run on a closed connection.
    ASSERT_TRUE(client.Connected());
    EXPECT_EQ(client.FetchRaw(9), "Subject: a \"q\" \\ b") << "a quoted body, unescaped";
    // A missing message is nullopt, not an error.
    EXPECT_EQ(client.FetchRaw(9), std::nullopt) << "the folder no longer holds it";
    client.Disconnect();
    EXPECT_EQ(server.Finish(), "");
}

// A message of 100 MB passes through the pruner in pieces, never whole.
TEST(ImapFetchCap, HundredMegabyteMessageStreams) {
    // 100,000,000 bytes of body, sent through the HUGE script line.
    constexpr std::size_t kBody = 100'000'000;
    Conversation script = Then(Selected(), {"C: V3 UID FETCH 9 (UID RFC822.SIZE BODY.PEEK[])"});
    // 14 + 40 + 2 = 56 bytes, with a blank line that ends the header.
    const std::string header = "Subject: big\r\nContent-Type: application/octet-stream\r\n\r\n";
    // The declared size is 56 + 100,000,000 + 2 = 100,000,058, written both as RFC822.SIZE and as
    // the literal's length.
    script = Then(script,
                  {"S: * 2 FETCH (UID 9 RFC822.SIZE " + std::to_string(header.size() + kBody + 2) +
                       " BODY[] {" + std::to_string(header.size() + kBody + 2) + "}",
                   "B: " + test::Escaped(header), "HUGE " + std::to_string(kBody), "S: )",
                   "S: V3 OK done", "C: V4 LOGOUT"});
    // A longer line time-out on the server side, since one script line carries 100 MB.
    ScriptedServer server(script, {.lineTimeout = std::chrono::seconds(60)});
    ImapClient client;
    // The third argument, as in the dead-link IDLE tests, sets the read time-out; 30 s leaves room
    // for the transfer.
    Configure(client, server, 30'000);
    client.Connect();
    (void)client.Select();
    const auto message = client.FetchMessage(9);
    ASSERT_TRUE(message);
    // The subject comes from the header part, which proves the parse reached the header while the
    // body passed through.
    EXPECT_EQ(message->message.subject, "big");
    // size matches the declared 100,000,058 bytes.
    EXPECT_EQ(message->size, header.size() + kBody + 2);
    client.Disconnect();
    EXPECT_EQ(server.Finish(), "");
}

TEST(ImapFetch, FlagsOfTheAskedUid) {
    // The first FETCH answer belongs to UID 4 and must be ignored. In the second, UID comes after
    // FLAGS, so the client has to match by the UID item rather than by order.
    ScriptedServer server(Then(
        Selected(), {"C: V3 UID FETCH 9 (UID FLAGS)", "S: * 1 FETCH (UID 4 FLAGS (\\Deleted))",
                     "S: * 2 FETCH (FLAGS (\\Recent $Junk) UID 9)", "S: V3 OK", "C: V4 LOGOUT"}));
    ImapClient client;
    Configure(client, server);
    client.Connect();
    (void)client.Select();
    // Flags are returned in the server's order, \Recent included.
    EXPECT_EQ(client.FetchFlags(9), (std::vector<std::string>{"\\Recent", "$Junk"}));
    client.Disconnect();
    EXPECT_EQ(server.Finish(), "");
}

}  // namespace
}  // namespace mail

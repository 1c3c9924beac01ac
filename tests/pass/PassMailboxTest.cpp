// What a pass does with the mailbox: which messages it tests, matches, keeps
// as handled and deletes. Only delete conditions act here, so no mail is sent
// and no pause is waited out.

#include <gmock/gmock.h>

#include <algorithm>
#include <ostream>

#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/WindowControls.h"
#include "components/CBEditEx.h"
#include "core/pass/CheckPass.h"
#include "platform/SjisText.h"
#include "tests/pass/PassFixture.h"
#include "tests/pass/RawMail.h"
#include "tests/servers/ScriptedServer.h"

namespace {

// Returns the whole file, or an empty string when it cannot be opened, so a missing file fails the
// find() check at the end of the stop test instead of throwing; QFile resolves a relative name
// against the working directory.
std::string ReadFile(const QString& name) {
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

const char* const kDelete = "削除";
// Log lines are compared with strings built by Sjis(), so every expected Japanese text in these
// tests goes through the same conversion.
const std::string kLoginFailed = Sjis("POP3ログイン失敗");

// Builds the expected deletion line; DeletedLog("one", "", "one") gives the sender field empty, as
// for the scripted messages that carry no From header.
std::string DeletedLog(const std::string& subject, const std::string& sender,
                       const std::string& keyword) {
    return Sjis("削除しました　件名:") + subject + Sjis(" 差出人:") + sender + Sjis(" ｷｰﾜｰﾄﾞ:") +
           keyword;
}

using PassMailboxTest = PassTest;

// The log keeps its lines across passes: two lines from the failed login plus one deletion line
// gives the three expected after the second pass.
TEST_F(PassMailboxTest, WrongPasswordIsLoggedOnceAndTheNextPassTriesAgain) {
    w().ePassWord->setText(QStringLiteral("not the password"));
    Pass();
    // The login failure, then why, in the server's words and without the
    // password.
    ASSERT_EQ(LogTexts().size(), 2u);
    EXPECT_EQ(LogTexts()[0], kLoginFailed);
    EXPECT_THAT(
        LogTexts()[1],
        testing::StartsWith(Sjis("理由:POP3 AUTH PLAINに失敗しました　サーバーの応答:-ERR")));
    // The reason line quotes the server's reply but must not echo the typed password.
    EXPECT_THAT(LogTexts()[1], testing::Not(testing::HasSubstr("not the password")));
    // After a failed login the window returns to waiting with b3 enabled, so a later pass can
    // start.
    EXPECT_EQ(w().lblStat->text(), QStringLiteral("待機中"));
    EXPECT_TRUE(w().b3->isEnabled());

    Seed(RawMail{}.Text());
    AddCondition("plain", kSubject, kDelete);
    w().ePassWord->setText(QString::fromStdString(servers_.pop3Password));
    Pass();
    EXPECT_EQ(LogTexts().size(), 3u) << "the second pass logged in and deleted";
    EXPECT_TRUE(LeftInMailbox(0).empty());
}

// A message no row matches gets no key, so it stays in the mailbox and the next pass, with a new
// row, examines it again.
TEST_F(PassMailboxTest, UnmatchedMessageIsKeptUnhandledAndTestedAgainNextPass) {
    Seed(RawMail{}.Text());
    AddCondition("ABC", kSubject | kSender | kBody, kDelete);
    Pass();
    EXPECT_TRUE(LogTexts().empty());
    // Keys() is empty here; only an acted-on message is recorded, as kStamp followed by its
    // subject.
    EXPECT_TRUE(Keys().empty());
    EXPECT_EQ(LeftInMailbox(1).size(), 1u);

    AddCondition("body", kBody, kDelete);
    Pass();
    EXPECT_EQ(LogTexts(),
              std::vector<std::string>{DeletedLog("plain subject", "sender@example.jp", "body")});
    EXPECT_EQ(Keys(), std::vector<std::string>{std::string(kStamp) + "plain subject"});
    EXPECT_TRUE(LeftInMailbox(0).empty());
}

// A key already in the send list makes the pass skip the message: no log, no deletion, and no
// second copy of the key.
TEST_F(PassMailboxTest, HandledKeyIsPassedOver) {
    w().watch().SendList().Append(std::string(kStamp) + "plain subject");
    Seed(RawMail{}.Text());
    AddCondition("plain", kSubject, kDelete);
    Pass();
    EXPECT_TRUE(LogTexts().empty());
    EXPECT_EQ(LeftInMailbox(1).size(), 1u);
    EXPECT_EQ(Keys().size(), 1u);
}

// Both messages have the default date and subject, so they share one key; the first is deleted and
// recorded, and the second is then passed over, which leaves the one whose body says "second".
TEST_F(PassMailboxTest, SameDateAndSubjectTwiceActsOnTheFirstOnly) {
    RawMail first;
    first.body = "first\r\n";
    RawMail second;
    second.body = "second\r\n";
    Seed(first.Text());
    Seed(second.Text());
    AddCondition("plain", kSubject, kDelete);
    Pass();
    EXPECT_EQ(LogTexts().size(), 1u);
    EXPECT_EQ(Keys(), std::vector<std::string>{std::string(kStamp) + "plain subject"});
    const auto left = LeftInMailbox(1);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_NE(left[0].find("second"), std::string::npos);
}

// All three rows match one message; it is deleted once, and the single log line names the first
// row's keyword, "plain".
TEST_F(PassMailboxTest, SeveralMatchingDeleteRowsDeleteOnceAndLogOnce) {
    Seed(RawMail{}.Text());
    AddCondition("plain", kSubject, kDelete);
    AddCondition("subject", kSubject, kDelete);
    AddCondition("body", kBody, kDelete);
    Pass();
    EXPECT_EQ(LogTexts(),
              std::vector<std::string>{DeletedLog("plain subject", "sender@example.jp", "plain")});
    EXPECT_EQ(w().lblStat->text(), QStringLiteral("待機中"));
    EXPECT_TRUE(LeftInMailbox(0).empty());
}

// One message per row: the message, the keyword, where it is searched, and
// whether the pass deletes the message.
struct MatchCase {
    const char* name;
    RawMail mail;
    const char* keyword;
    // Bit mask of kSubject, kSender and kBody choosing where the keyword is looked for.
    int places;
    bool matches;
};

// Replaces only the Subject header line; the rest of the default mail stays.
RawMail WithSubject(std::string subject) {
    RawMail m;
    m.subject = "Subject: " + std::move(subject) + "\r\n";
    return m;
}

// Puts MIME-Version in front of the given headers and swaps in the body, which must already be
// encoded as those headers say.
RawMail WithBody(std::string headers, std::string body) {
    RawMail m;
    m.headers = "MIME-Version: 1.0\r\n" + std::move(headers);
    m.body = std::move(body);
    return m;
}

const std::string kAlternative = "Content-Type: multipart/alternative; boundary=\"b1\"\r\n";
// Two text parts under boundary b1: an ISO-2022-JP plain part without the keyword and a base64
// UTF-8 HTML part holding 会議, so a match proves the HTML part is searched.
const std::string kTextAndHtml = "--b1\r\nContent-Type: text/plain; charset=ISO-2022-JP\r\n\r\n" +
                                 Jis("本文です") +
                                 "\r\n--b1\r\nContent-Type: text/html; charset=UTF-8\r\n"
                                 "Content-Transfer-Encoding: base64\r\n\r\n" +
                                 Base64Body("<p>ウェブ版の<b>会議</b></p>") + "--b1--\r\n";
// The only part holds 会議 but is marked as an attachment, and the case built from it expects no
// match.
const std::string kAttachmentOnly =
    "--b1\r\nContent-Type: text/plain; charset=UTF-8; name=\"memo.txt\"\r\n"
    "Content-Disposition: attachment; filename=\"memo.txt\"\r\n"
    "Content-Transfer-Encoding: base64\r\n\r\n" +
    Base64Body("会議の資料") + "--b1--\r\n";

// gtest finds this overload and prints the case name instead of the struct's raw bytes in failure
// messages.
void PrintTo(const MatchCase& c, std::ostream* os) {
    *os << c.name;
}

class PassMatchTest : public PassTest, public ::testing::WithParamInterface<MatchCase> {};

// One message and one delete row per case: a match gives one log line and an empty mailbox, no
// match gives no line and the message left.
TEST_P(PassMatchTest, DeletesExactlyWhenTheKeywordOccurs) {
    Seed(GetParam().mail.Text());
    AddCondition(GetParam().keyword, GetParam().places, kDelete);
    Pass();
    EXPECT_EQ(LogTexts().size(), GetParam().matches ? 1u : 0u);
    EXPECT_EQ(LeftInMailbox(GetParam().matches ? 0 : 1).empty(), GetParam().matches);
}

// The name generator uses each case's name, so every name must be unique and hold only letters,
// digits and underscores, as gtest requires of parameter names.
INSTANTIATE_TEST_SUITE_P(
    Cases, PassMatchTest,
    ::testing::Values(
        MatchCase{"LetterCaseMatters", WithSubject("ABC"), "abc", kSubject, false},
        MatchCase{"SubjectOnlyWhenMarked", WithSubject("abc"), "abc", kSender | kBody, false},
        MatchCase{"FoldedJisWordsKeepTheirSpace",
                  WithSubject(EncodedWord("定例") + "\r\n " + EncodedWord("会議")), "例 会",
                  kSubject, true},
        MatchCase{"KeywordAcrossTheFoldDoesNotMatch",
                  WithSubject(EncodedWord("定例") + "\r\n " + EncodedWord("会議")), "例会",
                  kSubject, false},
        MatchCase{"Base64JisBodyMatchesShiftJisKeyword",
                  WithBody("Content-Type: text/plain; charset=ISO-2022-JP\r\n"
                           "Content-Transfer-Encoding: base64\r\n",
                           Base64Body(Jis("来週の会議について\r\nよろしく\r\n"))),
                  "会議", kBody, true},
        MatchCase{"KeywordOnlyInTheHtmlPart", WithBody(kAlternative, kTextAndHtml), "会議", kBody,
                  true},
        MatchCase{"AttachmentIsNotSearched", WithBody(kAlternative, kAttachmentOnly), "会議", kBody,
                  false},
        MatchCase{"Utf8SubjectMatches", WithSubject(EncodedWord("会議のお知らせ", "UTF-8")),
                  "お知らせ", kSubject, true},
        MatchCase{"Utf8EightBitBodyMatches",
                  WithBody("Content-Type: text/plain; charset=UTF-8\r\n"
                           "Content-Transfer-Encoding: 8bit\r\n",
                           "明日の会議は十時からです\r\n"),
                  "会議", kBody, true},
        MatchCase{"Utf8Base64BodyMatches",
                  WithBody("Content-Type: text/plain; charset=utf-8\r\n"
                           "Content-Transfer-Encoding: base64\r\n",
                           Base64Body("明日の会議は十時からです\r\n")),
                  "十時", kBody, true},
        MatchCase{"SenderNameIsSearched",
                  [] {
                      // The display name is an encoded word, so matching 山田 needs the sender's
                      // name decoded, not just the address.
                      RawMail m;
                      m.from = "From: " + EncodedWord("山田太郎") + " <taro@example.jp>\r\n";
                      return m;
                  }(),
                  "山田", kSender, true}),
    [](const ::testing::TestParamInfo<MatchCase>& info) { return info.param.name; });

// The row "nothing" matches nothing, yet the pass still fills Body() with both text parts, each
// decoded from its own charset and transfer encoding.
TEST_F(PassMailboxTest, BodyListHoldsOneEntryPerTextPart) {
    Seed(WithBody(kAlternative, kTextAndHtml).Text());
    AddCondition("nothing", kBody, kDelete);
    Pass();
    ASSERT_EQ(Body().size(), 2u);
    EXPECT_EQ(Body()[0], Sjis("本文です\r\n"));
    EXPECT_EQ(Body()[1], Sjis("<p>ウェブ版の<b>会議</b></p>\r\n"));
}

// The encoded subject decodes to text with CR LF inside it.
TEST_F(PassMailboxTest, LineBreakInADecodedSubjectNeverReachesKeyOrLog) {
    RawMail m = WithSubject(EncodedWord("first\r\nsecond", "UTF-8"));
    Seed(m.Text());
    AddCondition("second", kSubject, kDelete);
    Pass();
    ASSERT_EQ(Keys().size(), 1u);
    EXPECT_EQ(Keys()[0].find_first_of("\r\n"), std::string::npos) << Keys()[0];
    ASSERT_EQ(LogTexts().size(), 1u);
    EXPECT_EQ(LogTexts()[0].find_first_of("\r\n"), std::string::npos);
    // An empty QPlainTextEdit already has one block, so a count of one means the single log line
    // was not split.
    EXPECT_EQ(w().reLog->blockCount(), 1);
}

// What Dovecot cannot show: the commands on the wire.
class ScriptedPassTest : public PassTest {
protected:
    // Points the window at the scripted server on loopback with the user and password that login_
    // expects.
    void UseServer(const mailtest::ScriptedServer& server) {
        w().ePOP3->setText(QStringLiteral("127.0.0.1"));
        w().ePop3Port->setText(QString::number(server.Port()));
        w().eID->setText(QStringLiteral("joe"));
        w().ePassWord->setText(QStringLiteral("pw"));
    }
    // CAPA is refused, so the client must log in with USER and PASS; S: lines are the server's
    // replies and C: lines the commands the client must send.
    const mailtest::Conversation login_ = {"S: +OK ready",    "C: CAPA", "S: -ERR",
                                           "C: USER joe",     "S: +OK",  "C: PASS pw",
                                           "S: +OK logged in"};
};

// STAT reports no messages, so the next command must be QUIT; an empty string from Finish() is
// what each scripted test expects once the pass is over.
TEST_F(ScriptedPassTest, EmptyMailboxSendsQuitAndLogsNothing) {
    mailtest::Conversation script = login_;
    script.insert(script.end(), {"C: STAT", "S: +OK 0 0", "C: QUIT", "S: +OK bye"});
    mailtest::ScriptedServer server(script);
    UseServer(server);
    AddCondition("x", kSubject, kDelete);
    Pass();
    EXPECT_EQ(server.Finish(), "");
    EXPECT_TRUE(LogTexts().empty());
    EXPECT_EQ(w().lblStat->text(), QStringLiteral("待機中"));
}

// A server that lists TOP but refuses it for a message that RETR then gives:
// the header is read whole from there on, and the pass acts as ever.
TEST_F(ScriptedPassTest, RefusedTopFallsBackToRetrForTheRestOfThePass) {
    // Written with doubled backslashes, so the C++ string holds literal backslash-r-backslash-n
    // pairs rather than CR and LF.
    const std::string date = "Date: Thu, 5 Mar 2026 09:15:00 +0900\\r\\n\\r\\nx\\r\\n";
    // CAPA lists TOP, yet TOP 1 0 is refused; the script then has RETR for message 2 too and no
    // TOP 2, so the client keeps using RETR. Only "one" matches the row, so only DELE 1 occurs.
    const mailtest::Conversation script = {"S: +OK ready",
                                           "C: CAPA",
                                           "S: +OK",
                                           "B: USER\\r\\nTOP\\r\\n",
                                           "S: .",
                                           "C: USER joe",
                                           "S: +OK",
                                           "C: PASS pw",
                                           "S: +OK logged in",
                                           "C: STAT",
                                           "S: +OK 2 100",
                                           "C: TOP 1 0",
                                           "S: -ERR not supported",
                                           "C: RETR 1",
                                           "S: +OK",
                                           "B: Subject: one\\r\\n" + date,
                                           "S: .",
                                           "C: DELE 1",
                                           "S: +OK",
                                           "C: RETR 2",
                                           "S: +OK",
                                           "B: Subject: two\\r\\n" + date,
                                           "S: .",
                                           "C: QUIT",
                                           "S: +OK bye"};
    mailtest::ScriptedServer server(script);
    UseServer(server);
    AddCondition("one", kSubject, kDelete);
    Pass();
    EXPECT_EQ(server.Finish(), "");
    EXPECT_EQ(LogTexts(), std::vector<std::string>{DeletedLog("one", "", "one")});
}

// notCommitted holds the subjects the log line is expected to name, joined by 、.
struct UncommittedCase {
    const char* name;
    // The message whose DELE the server refuses in the first session; 0: the
    // connection is lost after DELE 1 instead.
    int refusedDele;
    bool restart;  // the program killed and started anew between the passes
    const char* notCommitted;
};

void PrintTo(const UncommittedCase& row, std::ostream* out) {
    *out << row.name;
}

class UncommittedDeletionTest : public ScriptedPassTest,
                                public testing::WithParamInterface<UncommittedCase> {
protected:
    // Message "one" matches both rows, so it is notified and deleted; "two" matches only the "o"
    // row and is only deleted.
    void Prepare(const mailtest::ScriptedServer& server) {
        UseServer(server);
        AddCondition("one", kSubject, "通知");
        AddCondition("o", kSubject, kDelete);
    }
};

// DELE only marks a message; the pass that ends without QUIT did not delete
// it, and a refused DELE did not even mark it. The log names them, and the
// next pass deletes them without a second mail, also after a restart: the
// notified message is passed over as handled, so only the deletion list
// makes a later pass delete it.
TEST_P(UncommittedDeletionTest, IsLoggedAndDoneByTheNextPass) {
    const UncommittedCase& row = GetParam();
    const std::string date = "Date: Thu, 5 Mar 2026 09:15:00 +0900\\r\\n\\r\\nx\\r\\n";
    const mailtest::Conversation stat = {"C: STAT", "S: +OK 2 100"};
    const mailtest::Conversation one = {"C: RETR 1", "S: +OK", "B: Subject: one\\r\\n" + date,
                                        "S: .", "C: DELE 1"};
    const mailtest::Conversation two = {"C: RETR 2", "S: +OK", "B: Subject: two\\r\\n" + date,
                                        "S: .", "C: DELE 2"};
    // The first session: login, STAT for two messages and the retrieval of message 1 up to DELE 1,
    // whose reply depends on the case.
    mailtest::Conversation refused = login_;
    refused.insert(refused.end(), stat.begin(), stat.end());
    refused.insert(refused.end(), one.begin(), one.end());
    if (row.refusedDele == 1) {
        refused.push_back("S: -ERR locked");
    } else if (row.refusedDele == 2) {
        refused.push_back("S: +OK");
        refused.insert(refused.end(), two.begin(), two.end());
        refused.push_back("S: -ERR locked");
    } else {
        // DELE 1 is accepted, then the connection drops after RETR 2, so message 1 is only marked.
        refused.insert(refused.end(), {"S: +OK", "C: RETR 2", "DROP"});
    }
    // The second session retrieves both messages again, deletes both and ends with QUIT, which
    // commits them.
    mailtest::Conversation clean = login_;
    for (const auto* part : {&stat, &one}) {
        clean.insert(clean.end(), part->begin(), part->end());
    }
    clean.push_back("S: +OK");
    clean.insert(clean.end(), two.begin(), two.end());
    clean.insert(clean.end(), {"S: +OK", "C: QUIT", "S: +OK bye"});
    mailtest::ScriptedServer server(std::vector<mailtest::Conversation>{refused, clean});
    Prepare(server);

    // Only the notified "one" is kept as handled; "two", only deleted, gets no key and is examined
    // again.
    EXPECT_TRUE(Pass().failed);
    EXPECT_EQ(Keys(), std::vector<std::string>{std::string(kStamp) + "one"})
        << "notified: kept; only deleted: examined again";
    // The pass's last line, then the failed check and why.
    const auto logs = LogTexts();
    ASSERT_GE(logs.size(), 3u);
    EXPECT_EQ(
        logs[logs.size() - 3],
        Sjis("削除は確定しませんでした(次回の処理で削除します)　件名:") + Sjis(row.notCommitted));
    EXPECT_EQ(logs[logs.size() - 2], Sjis("POP3受信失敗"));

    // The window is reset without saving, so the restart rows expect the clean session's deletions
    // to come from state that outlives the window object.
    if (row.restart) {
        window_.reset();  // nothing saved, as after a kill
        SetUp();
        Prepare(server);
    }
    Pass();
    EXPECT_EQ(server.Finish(), "");
    const auto lines = server.ClientLines();
    // Exactly one QUIT over both sessions, since the first ended without one.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "QUIT"), 1);
    EXPECT_EQ(servers_.Caught(Address("to")).size(), 1u) << "notified once";
    // After the second pass "two" has been acted on too, so it now has a key beside "one".
    EXPECT_EQ(Keys(),
              (std::vector<std::string>{std::string(kStamp) + "one", std::string(kStamp) + "two"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UncommittedDeletionTest,
    testing::Values(UncommittedCase{"RefusedDeleOfAMessageOnlyDeleted", 2, false, "one、two"},
                    UncommittedCase{"RefusedDeleOfANotifiedMessage", 1, false, "one"},
                    UncommittedCase{"RefusedDeleOfANotifiedMessageAcrossARestart", 1, true, "one"},
                    UncommittedCase{"ConnectionLostAcrossARestart", 0, true, "one"}),
    [](const testing::TestParamInfo<UncommittedCase>& info) { return info.param.name; });

// "+OK 2000000000 0" and nothing behind it: the pass gives up after a run of
// refused messages instead of asking for two billion of them.
TEST_F(ScriptedPassTest, ServerAnnouncingMessagesItHasNotEndsThePass) {
    // STAT announces two billion messages and every RETR up to kMaxRefusedInARow is refused; the
    // expected text hardcodes 16, so it must change with that constant.
    mailtest::Conversation script = login_;
    script.insert(script.end(), {"C: STAT", "S: +OK 2000000000 0"});
    for (int number = 1; number <= CheckPass::kMaxRefusedInARow; ++number) {
        script.insert(script.end(),
                      {"C: RETR " + std::to_string(number), "S: -ERR no such message"});
    }
    mailtest::ScriptedServer server(script);
    UseServer(server);
    AddCondition("x", kSubject, kDelete);
    const core::CheckReport report = Pass();
    EXPECT_TRUE(report.failed) << "the pass went on";
    EXPECT_EQ(report.trouble,
              "POP3受信失敗: POP3サーバーは2000000000通のメールがあると答えましたが、16通続けて"
              "取り出しを断りました(メール番号16まで). チェックを中止しました.");
    EXPECT_EQ(server.Finish(), "");
}

// F6 during a pass: the question is asked while the pass waits on the
// server, and the pass ends after the message under examination, with QUIT.
// Other keys typed meanwhile are not taken.
TEST_F(ScriptedPassTest, StopDuringAPassEndsItAfterTheCurrentMessage) {
    const std::string date = "Date: Thu, 5 Mar 2026 09:15:00 +0900\\r\\n\\r\\nx\\r\\n";
    mailtest::Conversation script = login_;
    // STAT reports three messages, but the script has only RETR 1 and then QUIT, so the pass must
    // stop after the first; the pause holds the reply back 1500 ms.
    script.insert(script.end(), {"C: STAT", "S: +OK 3 300", "C: RETR 1", "PAUSE 1500", "S: +OK",
                                 "B: Subject: one\\r\\n" + date, "S: .", "C: DELE 1", "S: +OK",
                                 "C: QUIT", "S: +OK bye"});
    mailtest::ScriptedServer server(script);
    w().ePOP3->setText(QStringLiteral("127.0.0.1"));
    // Unlike UseServer, this also makes the connection plain, as the full start through b1Click
    // needs.
    window_controls::UsePlainConnections(w(), server.Port());
    w().eID->setText(QStringLiteral("joe"));
    w().ePassWord->setText(QStringLiteral("pw"));
    AddCondition("one", kSubject, kDelete);
    QStringList asked;
    // Answers yes to every box and records its text, so both the start and the stop questions are
    // confirmed.
    msgbox::SetResponder([&](const msgbox::Shown& box) {
        asked << box.text;
        return msgbox::kYes;
    });
    // Fires at 700 ms, inside the 1500 ms pause, so the typing and F6 arrive while the pass waits
    // on RETR 1.
    QTimer::singleShot(700, [&] {
        w().eKeyword->setFocus();
        QTest::keyClicks(w().eKeyword, QStringLiteral("abc"));
        QTest::keyClick(w().eKeyword, Qt::Key_F6);
    });
    w().b1Click();
    EXPECT_TRUE(window_controls::RunUntilStopped(w()));
    // Clears the responder so later tests see real boxes again.
    msgbox::SetResponder({});

    EXPECT_EQ(server.Finish(), "");
    EXPECT_EQ(asked,
              (QStringList{QStringLiteral("監視開始します."), QStringLiteral("監視停止します.")}));
    EXPECT_EQ(w().lblStat->text(), QStringLiteral("停止中"));
    // "abc" appears once: keys typed during the wait were neither lost nor doubled.
    EXPECT_EQ(w().eKeyword->text(), QStringLiteral("abc")) << "typed during the pass, once";
    EXPECT_EQ(Keys(), std::vector<std::string>{std::string(kStamp) + "one"});
    // SENDLIST.txt is read from the working directory; the key must be there, ended by CR LF, once
    // the pass has ended.
    EXPECT_NE(ReadFile("SENDLIST.txt").find(std::string(kStamp) + "one\r\n"), std::string::npos)
        << "saved as the pass ended";
}

// Counts the paint events of one widget once `armed` is set.
class PaintCounter : public QObject {
public:
    bool armed = false;
    int paints = 0;

protected:
    // Counts only after armed is set and returns the base result, so the label still gets every
    // event.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (armed && event->type() == QEvent::Paint) {
            ++paints;
        }
        return QObject::eventFilter(watched, event);
    }
};

// The server goes silent after USER, so the pass waits until the read timeout.
TEST_F(ScriptedPassTest, WindowRepaintsWhileThePassWaitsOnTheServer) {
    mailtest::ScriptedServer server(
        {"S: +OK ready", "C: CAPA", "S: -ERR", "C: USER joe", "SILENT"});
    UseServer(server);
    // 1500 ms here is the number the expected reason line quotes.
    w().watch().SetReadTimeout(1500);
    PaintCounter counter;
    w().lblStat->installEventFilter(&counter);
    QString statusDuringWait;
    // At 300 ms the pass is still waiting, so the status should read 処理中, and the update() request
    // must produce a paint while the wait goes on.
    QTimer::singleShot(300, [&] {
        statusDuringWait = w().lblStat->text();
        counter.armed = true;
        w().lblStat->update();
    });
    Pass();
    EXPECT_EQ(statusDuringWait, QStringLiteral("処理中")) << "the timer ran during the wait";
    EXPECT_GT(counter.paints, 0);
    ASSERT_EQ(LogTexts().size(), 2u);
    EXPECT_EQ(LogTexts()[0], kLoginFailed);
    EXPECT_EQ(LogTexts()[1], Sjis("理由:POP3 USERに失敗しました　127.0.0.1:") +
                                 std::to_string(server.Port()) +
                                 Sjis("から1500ミリ秒待っても応答がありません"))
        << "the read timed out";
    EXPECT_EQ(server.Finish(), "");
}

}  // namespace

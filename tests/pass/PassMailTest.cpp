// The mails a pass sends, as the SMTP catcher received them. Every copy is
// followed by a pause of three seconds, so each case sends as few as it can.

#include <QLabel>
#include <QPushButton>
#include <QTcpServer>

#include <ostream>

#include "app/WindowControls.h"
#include "platform/MessageBox.h"
#include "tests/app/MailboxEdit.h"
#include "tests/pass/MimeDecode.h"
#include "tests/pass/PassFixture.h"
#include "tests/pass/RawMail.h"

namespace {

const char* const kNotify = "通知";
const char* const kForward = "転送";
const char* const kDelete = "削除";

using PassMailTest = PassTest;

TEST_F(PassMailTest, TwoMatchingNotifyRowsSendTwoMailsAndAddOneKey) {
    RawMail m;
    m.subject = "Subject: " + EncodedWord("会議のお知らせ") + "\r\n";
    Seed(m.Text());
    AddCondition("会議", kSubject, kNotify);
    AddCondition("お知らせ", kSubject, kNotify);
    Pass();
    EXPECT_EQ(servers_.Caught(Address("to")).size(), 2u);
    const std::string tail = Sjis(" 差出人:sender@example.jp ｷｰﾜｰﾄﾞ:");
    EXPECT_EQ(LogTexts(), (std::vector<std::string>{
                              Sjis("通知しました　件名:会議のお知らせ") + tail + Sjis("会議"),
                              Sjis("通知しました　件名:会議のお知らせ") + tail + Sjis("お知らせ"),
                          }));
    EXPECT_EQ(Keys(), std::vector<std::string>{std::string(kStamp) + Sjis("会議のお知らせ")});
}

TEST_F(PassMailTest, NotificationComesBeforeTheDeletionWhateverTheRowOrder) {
    Seed(RawMail{}.Text());
    AddCondition("plain", kSubject, kDelete);
    AddCondition("plain", kSubject, kNotify);
    Pass();
    const auto logs = LogTexts();
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(logs[0].rfind(Sjis("通知しました"), 0), 0u);
    EXPECT_EQ(logs[1].rfind(Sjis("削除しました"), 0), 0u);
    EXPECT_EQ(servers_.Caught(Address("to")).size(), 1u);
    EXPECT_TRUE(LeftInMailbox(0).empty()) << "deleted by the pass's QUIT";
}

// One copy to the third field only, sent to the address without the blanks
// typed around it, and the notification as it reached the recipient.
TEST_F(PassMailTest, NotificationAsReceived) {
    SetDestinations({"", "", " \t" + Address("three") + "  ", "", ""});
    RawMail m;
    m.subject = "Subject: " + EncodedWord("定例会議") + "\r\n";
    m.from = "From: " + EncodedWord("山田太郎") + " <taro@example.jp>\r\n";
    Seed(m.Text());
    AddCondition("会議", kSubject, kNotify);
    w().Extra.publisherName = "Vestrel Test";
    w().Extra.publisherUrl = "https://vestrel.test/";
    Pass();

    const auto caught = servers_.Caught(Address("three"));
    ASSERT_EQ(caught.size(), 1u);
    EXPECT_EQ(caught[0].recipients, std::vector<std::string>{Address("three")});
    EXPECT_EQ(caught[0].mailFrom, "watch@example.jp");
    EXPECT_EQ(DecodeJisHeader(HeaderOf(caught[0].data, "Subject")), Sjis("【メール受信通知】会議"));
    EXPECT_EQ(HeaderOf(caught[0].data, "From"), "watch@example.jp");
    const std::string hyphens(35, '-');
    EXPECT_EQ(BodyLinesOf(caught[0].data),
              (std::vector<std::string>{
                  Sjis("「会議」を含む"), Sjis("次のメールが届いています"), "",
                  Sjis("件名: 定例会議"), Sjis("差出人: \"山田太郎\" <taro@example.jp>"),
                  Sjis("日付: 2026/03/05 09:15:00"), "", "", "", "", hyphens, Sjis("オルベリン"),
                  "Vestrel Test", "https://vestrel.test/", hyphens, ""}));
}

// A forward of a message with an empty body whose decoded subject held a line
// break that would have started a header line of its own.
TEST_F(PassMailTest, ForwardOfAnEmptyBodyKeepsTheSubjectOnOneHeaderLine) {
    RawMail m;
    m.subject = "Subject: " + EncodedWord("urgent\r\nBcc: evil@example.jp", "UTF-8") + "\r\n";
    m.body = "";
    Seed(m.Text());
    AddCondition("urgent", kSubject, kForward);
    Pass();

    const auto caught = servers_.Caught(Address("to"));
    ASSERT_EQ(caught.size(), 1u);
    const std::string& data = caught[0].data;
    EXPECT_EQ(data.find("\r\nBcc:"), std::string::npos) << data;
    EXPECT_EQ(DecodeJisHeader(HeaderOf(data, "Subject")).rfind("Fw: urgent", 0), 0u);
    EXPECT_EQ(caught[0].recipients, std::vector<std::string>{Address("to")});
    EXPECT_EQ(BodyLinesOf(data), (std::vector<std::string>{"sender@example.jp wrote:", ""}));
    ASSERT_EQ(Keys().size(), 1u);
    EXPECT_EQ(Keys()[0].find_first_of("\r\n"), std::string::npos);
}

TEST_F(PassMailTest, ForwardKeepsDotLinesAndDropsIndentation) {
    RawMail m;
    m.headers = "Content-Type: text/plain; charset=ISO-2022-JP\r\n";
    m.body = ".starts with a dot\r\n  indented line\r\n\t" + Jis("字下げ") + "\t\r\n" +
             "..two dots\r\n\r\n" + Jis("　全角で始まる") + "\r\n";
    Seed(m.Text());
    AddCondition("indented", kBody, kForward);
    Pass();

    const auto caught = servers_.Caught(Address("to"));
    ASSERT_EQ(caught.size(), 1u);
    EXPECT_EQ(BodyLinesOf(caught[0].data),
              (std::vector<std::string>{"sender@example.jp wrote:", "", ".starts with a dot",
                                        "indented line", Sjis("字下げ"), "..two dots", "",
                                        Sjis("　全角で始まる")}));
}

struct RecipientCase {
    const char* name;
    int code;                 // the second address's refusal
    std::size_t copiesOfTwo;  // what the second address has after the next pass
    const char* logHead;      // of the refused copy's log line
};

void PrintTo(const RecipientCase& row, std::ostream* out) {
    *out << row.name;
}

class RefusedRecipientTest : public PassTest, public testing::WithParamInterface<RecipientCase> {};

// A refused second address leaves the first and the third their copy and
// fails the check, with its log lines; monitoring goes on. A refusal that
// may pass (4xx) is sent again by the next check, to the second address
// alone; one refused for good (5xx) is not, even once the address would take
// it. The message counts as handled once every address has its copy or
// refused it for good.
TEST_P(RefusedRecipientTest, EachAddressGetsOneCopyAndTheCheckFails) {
    const RecipientCase& row = GetParam();
    SetDestinations({Address("one"), Address("two"), Address("three")});
    servers_.RefuseRecipient(Address("two"), row.code);
    Seed(RawMail{}.Text());
    AddCondition("plain", kSubject, kNotify);
    std::vector<msgbox::Shown> shown;
    msgbox::SetResponder([&](const msgbox::Shown& box) {
        shown.push_back(box);
        return box.buttons.contains(msgbox::kYes) ? msgbox::kYes : msgbox::kOk;
    });
    Monitor(2, [&](int) {
        EXPECT_EQ(Keys().size(), row.copiesOfTwo == 0 ? 1u : 0u);
        servers_.AllowRecipient(Address("two"));
    });
    msgbox::SetResponder({});

    EXPECT_EQ(servers_.Caught(Address("one")).size(), 1u);
    EXPECT_EQ(servers_.Caught(Address("two")).size(), row.copiesOfTwo);
    EXPECT_EQ(servers_.Caught(Address("three")).size(), 1u);
    ASSERT_EQ(shown.size(), 1u) << "the start question, and no error box";
    const auto logs = LogTexts();
    ASSERT_EQ(logs.size(), row.copiesOfTwo == 0 ? 4u : 5u);
    // The refusal in our words, with the server's reply and its code after them.
    const std::string refused =
        Sjis("SMTP RCPT TOに失敗しました　サーバーの応答:") + std::to_string(row.code);
    EXPECT_EQ(
        logs[0].rfind(
            Sjis(row.logHead) + Address("two") + Sjis("　件名:plain subject　理由:") + refused, 0),
        0u)
        << logs[0];
    EXPECT_EQ(logs[1].rfind(Sjis("通知しました"), 0), 0u);
    EXPECT_EQ(logs[2], Sjis("メール送信失敗"));
    EXPECT_EQ(logs[3].rfind(Sjis("理由:") + refused, 0), 0u) << logs[3];
    if (row.copiesOfTwo != 0) {
        EXPECT_EQ(logs[4].rfind(Sjis("通知しました"), 0), 0u);
    }
    EXPECT_EQ(Keys(), std::vector<std::string>{std::string(kStamp) + "plain subject"});
    EXPECT_EQ(LeftInMailbox(1).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, RefusedRecipientTest,
    testing::Values(
        RecipientCase{"RefusedForGood", 550, 0,
                      "メールを送れませんでした(受け取りを拒否されたため再送しません)　宛先:"},
        RecipientCase{"RefusedForNow", 451, 1,
                      "メールを送れませんでした(次回の処理で送ります)　宛先:"}),
    [](const testing::TestParamInfo<RecipientCase>& info) { return info.param.name; });

// Killed after a check in which the second address refused for now: the
// check after the restart sends the second address its copy and nobody a
// second one, and only then deletes the message.
TEST_F(PassMailTest, ACopyStillToSendIsSentAfterARestartAndNoOtherAgain) {
    const auto prepare = [&] {
        SetDestinations({Address("one"), Address("two"), Address("three")});
        AddCondition("plain", kSubject, kNotify);
        AddCondition("plain", kSubject, kDelete);
    };
    servers_.RefuseRecipient(Address("two"), 451);
    Seed(RawMail{}.Text());
    prepare();
    EXPECT_TRUE(Pass().failed) << "the check failed";
    EXPECT_EQ(servers_.Caught(Address("one")).size(), 1u);
    EXPECT_EQ(servers_.Caught(Address("three")).size(), 1u);
    EXPECT_TRUE(Keys().empty());
    EXPECT_EQ(LeftInMailbox(1).size(), 1u) << "the deletion waits for the second copy";

    servers_.AllowRecipient(Address("two"));
    window_.reset();  // nothing saved, as after a kill
    SetUp();
    prepare();
    EXPECT_FALSE(Pass().failed);
    EXPECT_EQ(servers_.Caught(Address("one")).size(), 1u);
    EXPECT_EQ(servers_.Caught(Address("two")).size(), 1u);
    EXPECT_EQ(servers_.Caught(Address("three")).size(), 1u);
    EXPECT_EQ(Keys(), std::vector<std::string>{std::string(kStamp) + "plain subject"});
    EXPECT_TRUE(LeftInMailbox(0).empty());
}

// No copy went out: the message is not handled, and the next pass sends it.
TEST_F(PassMailTest, AMailNotSentAtAllIsSentByTheNextPass) {
    servers_.RefuseRecipient(Address("to"), 451);
    Seed(RawMail{}.Text());
    AddCondition("plain", kSubject, kNotify);
    msgbox::SetResponder([](const msgbox::Shown&) { return msgbox::kYes; });
    Monitor(2, [&](int) {
        EXPECT_TRUE(Keys().empty());
        servers_.AllowRecipient(Address("to"));
    });
    msgbox::SetResponder({});

    EXPECT_EQ(servers_.WaitForCaught(Address("to"), 1).size(), 1u);
    EXPECT_EQ(Keys().size(), 1u);
    const auto logs = LogTexts();
    ASSERT_EQ(logs.size(), 4u);
    EXPECT_EQ(logs[0].rfind(Sjis("メールを送れませんでした(次回の処理で送ります)"), 0), 0u);
    EXPECT_EQ(logs[1], Sjis("メール送信失敗"));
    EXPECT_EQ(logs[3].rfind(Sjis("通知しました"), 0), 0u);
}

// A port where nothing listens: every login fails at once.
int ClosedPort() {
    QTcpServer probe;
    EXPECT_TRUE(probe.listen(QHostAddress::LocalHost));
    return probe.serverPort();
}

// Passes twenty minutes apart: the login fails from the first to the fourth,
// which ends an hour of failing; the fifth works.
TEST_F(PassMailTest, TroubleLastingAnHourIsMailedToTheFirstAddressAndSoIsItsEnd) {
    SetDestinations({"", Address("health"), Address("second")});
    AddCondition("never matched", kSubject, kNotify);
    w().chkHealthMail->setChecked(true);
    const int pop3Port = w().ePop3Port->text().toInt();
    std::time_t now = 1'800'000'000;
    w().watch().SetClock([&] { return now; });
    msgbox::SetResponder([](const msgbox::Shown&) { return msgbox::kYes; });
    const int closedPort = ClosedPort();
    w().ePop3Port->setText(QString::number(closedPort));
    Monitor(5, [&](int done) {
        now += 20 * 60;
        if (done == 4) {
            EditMailbox(w(), [&](MailSettings& m) { m.pop3Port = pop3Port; });
        }
    });
    msgbox::SetResponder({});

    const auto caught = servers_.WaitForCaught(Address("health"), 2);
    ASSERT_EQ(caught.size(), 2u);
    EXPECT_EQ(DecodeJisHeader(HeaderOf(caught[0].data, "Subject")),
              Sjis("【オルベリン】メールのチェックに失敗しています"));
    const auto troubleLines = BodyLinesOf(caught[0].data);
    ASSERT_GE(troubleLines.size(), 4u);
    EXPECT_EQ(troubleLines[2], Sjis("最後の失敗の理由:"));
    EXPECT_EQ(troubleLines[3], Sjis("POP3ログイン失敗: 127.0.0.1:") + std::to_string(closedPort) +
                                   Sjis("に接続できません　詳細:Connection refused"))
        << troubleLines[3];
    EXPECT_EQ(DecodeJisHeader(HeaderOf(caught[1].data, "Subject")),
              Sjis("【オルベリン】メールのチェックが復旧しました"));
    EXPECT_TRUE(servers_.Caught(Address("second")).empty()) << "the first address only";
    const auto logs = LogTexts();
    EXPECT_EQ(
        std::count(
            logs.begin(), logs.end(),
            Sjis(
                "状況をメールで知らせました　件名:【オルベリン】メールのチェックに失敗しています")),
        1);
}

}  // namespace

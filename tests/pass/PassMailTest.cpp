// The mails a pass sends, as the SMTP catcher received them. Every copy is
// followed by a pause of three seconds, so each case sends as few as it can.

#include <QLabel>
#include <QPushButton>
#include <QTcpServer>

#include "app/VestrelMainTestAccess.h"
#include "platform/MessageBox.h"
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

// The error of the second copy ends the delivery and fails the pass; monitoring
// goes on. A copy went out, so no later pass sends the message again.
TEST_F(PassMailTest, ARefusedSecondOfThreeRecipientsFailsThePassAndMonitoringGoesOn) {
    SetDestinations({Address("one"), Address("two"), Address("three")});
    servers_.RefuseRecipient(Address("two"));
    Seed(RawMail{}.Text());
    AddCondition("plain", kSubject, kNotify);
    std::vector<msgbox::Shown> shown;
    msgbox::SetResponder([&](const msgbox::Shown& box) {
        shown.push_back(box);
        return box.buttons.contains(msgbox::kYes) ? msgbox::kYes : msgbox::kOk;
    });
    Monitor(2);
    msgbox::SetResponder({});
    servers_.AllowRecipient(Address("two"));

    EXPECT_EQ(servers_.Caught(Address("one")).size(), 1u);
    EXPECT_TRUE(servers_.Caught(Address("two")).empty());
    EXPECT_TRUE(servers_.Caught(Address("three")).empty());
    ASSERT_EQ(shown.size(), 1u) << "the start question, and no error box";
    const auto logs = LogTexts();
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(logs[0], Sjis("メール送信失敗"));
    EXPECT_EQ(logs[1].rfind(Sjis("理由:"), 0), 0u);
    EXPECT_NE(logs[1].find("550"), std::string::npos) << logs[1];
    EXPECT_EQ(Keys(), std::vector<std::string>{std::string(kStamp) + "plain subject"})
        << "a copy went out: a later pass must not send it again";
    EXPECT_EQ(LeftInMailbox(1).size(), 1u);
}

// No copy went out: the message is not handled, and the next pass sends it.
TEST_F(PassMailTest, AMailNotSentAtAllIsSentByTheNextPass) {
    servers_.RefuseRecipient(Address("to"));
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
    ASSERT_EQ(logs.size(), 3u);
    EXPECT_EQ(logs[0], Sjis("メール送信失敗"));
    EXPECT_EQ(logs[2].rfind(Sjis("通知しました"), 0), 0u);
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
    const int pop3Port = w().IdPOP31.settings.port;
    std::time_t now = 1'800'000'000;
    VestrelMainTestAccess::Clock(w()) = [&] { return now; };
    msgbox::SetResponder([](const msgbox::Shown&) { return msgbox::kYes; });
    w().ePop3Port->setText(QString::number(ClosedPort()));
    Monitor(5, [&](int done) {
        now += 20 * 60;
        if (done == 4) {
            w().IdPOP31.settings.port = pop3Port;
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
    EXPECT_EQ(troubleLines[3].rfind(Sjis("POP3ログイン失敗: Cannot connect"), 0), 0u)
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

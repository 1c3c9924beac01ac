// The mails a pass sends, as the SMTP catcher received them. Every copy is
// followed by a pause of three seconds, so each case sends as few as it can.

#include <QLabel>
#include <QPushButton>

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

// Started from the start button: the error of the second copy ends the pass
// and the monitoring loop, is reported, and leaves a usable window.
TEST_F(PassMailTest, RefusedSecondOfThreeRecipientsStopsTheDelivery) {
    SetDestinations({Address("one"), Address("two"), Address("three")});
    servers_.RefuseRecipient(Address("two"));
    Seed(RawMail{}.Text());
    AddCondition("plain", kSubject, kNotify);
    std::vector<msgbox::Shown> shown;
    msgbox::SetResponder([&](const msgbox::Shown& box) {
        shown.push_back(box);
        return box.buttons.contains(msgbox::kYes) ? msgbox::kYes : msgbox::kOk;
    });
    w().b1Click();
    msgbox::SetResponder({});
    servers_.AllowRecipient(Address("two"));

    EXPECT_EQ(servers_.Caught(Address("one")).size(), 1u);
    EXPECT_TRUE(servers_.Caught(Address("two")).empty());
    EXPECT_TRUE(servers_.Caught(Address("three")).empty());
    ASSERT_EQ(shown.size(), 2u) << "the start question and the error report";
    EXPECT_TRUE(shown[1].text.contains(QStringLiteral("550"))) << shown[1].text.toStdString();
    EXPECT_EQ(w().lblStat->text(), QStringLiteral("停止中"));
    EXPECT_TRUE(w().b1->isEnabled());
    EXPECT_TRUE(w().b4->isEnabled());
    EXPECT_EQ(Keys(), std::vector<std::string>{std::string(kStamp) + "plain subject"})
        << "a copy went out: a later pass must not send it again";
    EXPECT_TRUE(LogTexts().empty());
    EXPECT_EQ(LeftInMailbox(1).size(), 1u);
}

}  // namespace

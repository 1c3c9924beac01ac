// The examined-message memory on the real window against Dovecot: what a
// pass sends is counted by the fixture's recording proxy.

#include <gmock/gmock.h>

#include <QLabel>
#include <QPlainTextEdit>

#include <algorithm>

#include "app/WindowControls.h"
#include "core/files/AtomicFile.h"
#include "core/files/LineFile.h"
#include "tests/pass/PassFixture.h"
#include "tests/pass/RawMail.h"
#include "tests/servers/ScriptedServer.h"

namespace {

using testing::HasSubstr;

std::string Mail(const std::string& subject, int second, const std::string& body = "body\r\n") {
    RawMail mail;
    mail.subject = "Subject: " + subject + "\r\n";
    mail.date = "Date: Thu, 5 Mar 2026 09:15:0" + std::to_string(second) + " +0900\r\n";
    mail.body = body;
    return mail.Text();
}

class PassExaminedTest : public PassTest {
protected:
    void SetUp() override {
        PassTest::SetUp();
        window_controls::UsePlainConnections(w(), servers_.pop3RecordingPort, servers_.smtpPort);
    }

    // A pass as monitoring runs it: its files are written after it.
    void PassAndSave() {
        Pass();
        w().SaveAfterPass();
    }
    // The retrieval commands of the passes since the last call.
    std::vector<std::string> Retrievals() {
        std::vector<std::string> found;
        for (const auto& line : servers_.RecordedCommands(user_)) {
            if (line.starts_with("RETR ") || line.starts_with("TOP ")) {
                found.push_back(line);
            }
        }
        servers_.ForgetRecordedCommands(user_);
        return found;
    }
    std::vector<std::string> ExaminedFileLines() const {
        const auto bytes = core::ReadFileIfExists("EXAMINED.txt");
        return bytes ? core::SplitLines(*bytes) : std::vector<std::string>{};
    }
};

TEST_F(PassExaminedTest, ARepeatPassRetrievesOnlyWhatItHasNotExamined) {
    AddCondition("nothing matches", kBody, "通知");
    Seed(Mail("one", 1));
    Seed(Mail("two", 2));
    Seed(Mail("three", 3));
    PassAndSave();
    EXPECT_EQ(Retrievals(), (std::vector<std::string>{"RETR 1", "RETR 2", "RETR 3"}));
    EXPECT_EQ(ExaminedFileLines().size(), 1u + 3u) << "the basis line and three ids";

    PassAndSave();
    EXPECT_TRUE(Retrievals().empty());

    Seed(Mail("four", 4));
    PassAndSave();
    EXPECT_EQ(Retrievals(), std::vector<std::string>{"RETR 4"});

    AddCondition("two", kSubject, "削除");
    PassAndSave();
    EXPECT_EQ(Retrievals().size(), 4u) << "a changed condition list examines every message";
    EXPECT_EQ(LeftInMailbox(3).size(), 3u);
    PassAndSave();
    EXPECT_TRUE(Retrievals().empty());
    EXPECT_EQ(ExaminedFileLines().size(), 1u + 3u) << "the deleted message's id is gone";

    EXPECT_EQ(Keys(), std::vector<std::string>{"20260305091502two"}) << "nothing was notified";
}

// No row looks at the body: the header is enough, except for a message that a
// forward row matches, since the forward carries its body.
TEST_F(PassExaminedTest, TheHeaderAloneWhenNoRowLooksAtTheBody) {
    AddCondition("plain", kSubject, "通知");
    AddCondition("send on", kSubject, "転送");
    Seed(Mail("plain one", 1));
    Seed(Mail("send on this", 2, "the forwarded body\r\n"));
    Pass();
    EXPECT_EQ(Retrievals(), (std::vector<std::string>{"TOP 1 0", "TOP 2 0", "RETR 2"}));
    const auto caught = servers_.WaitForCaught(Address("to"), 2);
    ASSERT_EQ(caught.size(), 2u);
    EXPECT_THAT(caught[1].data, HasSubstr("the forwarded body"));
}

TEST_F(PassExaminedTest, InitialisingForgetsTheExaminedMessagesToo) {
    AddCondition("nothing matches", kSubject, "通知");
    Seed(Mail("one", 1));
    Pass();
    w().SaveAfterPass();
    ASSERT_EQ(ExaminedFileLines().size(), 2u);
    ASSERT_EQ(Retrievals().size(), 1u);
    msgbox::SetResponder([](const msgbox::Shown&) { return msgbox::kYes; });
    w().b2Click();
    msgbox::SetResponder({});
    EXPECT_EQ(ExaminedFileLines(), std::vector<std::string>{"basis "});
    Pass();
    EXPECT_EQ(Retrievals().size(), 1u);
}

// A server that asks for more time between logins than the interval gets it,
// and the job log says so once.
TEST_F(PassExaminedTest, LoginDelayLongerThanTheIntervalLengthensTheWait) {
    const mailtest::Conversation session = {
        "S: +OK ready", "C: CAPA",          "S: +OK",     "B: USER\\r\\nLOGIN-DELAY 900\\r\\n",
        "S: .",         "C: USER " + user_, "S: +OK",     "C: PASS " + servers_.pop3Password,
        "S: +OK",       "C: STAT",          "S: +OK 0 0", "C: QUIT",
        "S: +OK bye"};
    mailtest::ScriptedServer server(std::vector<mailtest::Conversation>{session, session});
    window_controls::UsePlainConnections(w(), server.Port(), servers_.smtpPort);
    AddCondition("x", kSubject, "通知");
    msgbox::SetResponder([](const msgbox::Shown&) { return msgbox::kYes; });
    Monitor(2);
    msgbox::SetResponder({});
    EXPECT_EQ(server.Finish(), "");
    const std::string told =
        Sjis("サーバーの指定 (LOGIN-DELAY) により、次のチェックまで900秒待ちます");
    const auto logs = LogTexts();
    EXPECT_EQ(std::count(logs.begin(), logs.end(), told), 1);
    // Set after the last pass, and stopped within a tick or two.
    EXPECT_GE(w().watch().SecondsLeft(), 898);
}

}  // namespace

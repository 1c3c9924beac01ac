#include "app/CheckPass.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>

#include "app/SendList.h"
#include "tests/pass/SjisText.h"

namespace {

// A condition row as the grid shows it.
struct Row {
    std::string keyword;
    bool subject = false;
    bool sender = false;
    bool body = false;
    std::string action;  // Shift_JIS action name
};

Row Notify(std::string keyword) {
    return {std::move(keyword), true, false, false, Sjis("通知")};
}
Row Forward(std::string keyword) {
    return {std::move(keyword), true, false, false, Sjis("転送")};
}
Row Delete(std::string keyword) {
    return {std::move(keyword), true, false, false, Sjis("削除")};
}

// Records everything the pass asks of the window, in order.
class FakeWindow : public PassWindow {
public:
    std::vector<Row> rows;
    std::vector<std::string> events;
    std::vector<std::string> logs;
    std::function<void()> duringMail;  // runs inside Tuuchi/Tensou, like the pause

    int JokenCount() const override { return static_cast<int>(rows.size()); }
    std::string Cell(int col, int row) const override {
        if (row < 1 || row > static_cast<int>(rows.size())) {
            return {};
        }
        const Row& r = rows[static_cast<std::size_t>(row - 1)];
        const std::string mark = Sjis("●");
        switch (col) {
            case 0:
                return r.keyword;
            case 1:
                return r.subject ? mark : "";
            case 2:
                return r.sender ? mark : "";
            case 3:
                return r.body ? mark : "";
            default:
                return r.action;
        }
    }
    void MakeLog(const std::string& text) override {
        logs.push_back(text);
        events.push_back("log");
    }
    void Tuuchi(const std::string& subject, const std::string&, const std::string& keyword,
                const std::string& date) override {
        events.push_back("tuuchi " + subject + " " + keyword + " " + date);
        if (duringMail) {
            duringMail();
        }
    }
    void Tensou(const std::string& subject, const std::string&) override {
        events.push_back("tensou " + subject);
        if (duringMail) {
            duringMail();
        }
    }
    void ShowProcessing() override { events.push_back("processing"); }
    void ShowWaiting() override { events.push_back("waiting"); }
};

// A mailbox that behaves like a POP3 server: DELE of a message already
// marked is refused.
class FakeMailbox : public PassMailbox {
public:
    std::vector<mail::Message> messages;
    std::vector<std::string> commands;
    bool refuseLogin = false;
    int failRetrieveOf = 0;
    bool failQuit = false;

    void Connect() override {
        commands.push_back("LOGIN");
        if (refuseLogin) {
            throw std::runtime_error("-ERR authentication failed");
        }
    }
    int CheckMessages() override {
        commands.push_back("STAT");
        return static_cast<int>(messages.size());
    }
    mail::Message Retrieve(int number) override {
        commands.push_back("RETR " + std::to_string(number));
        if (number == failRetrieveOf) {
            throw std::runtime_error("connection lost");
        }
        return messages.at(static_cast<std::size_t>(number - 1));
    }
    void Delete(int number) override {
        commands.push_back("DELE " + std::to_string(number));
        if (!deleted_.insert({number, true}).second) {
            throw std::runtime_error("-ERR message already deleted");
        }
    }
    void Disconnect() override {
        commands.push_back("QUIT");
        if (failQuit) {
            throw std::runtime_error("connection reset");
        }
    }

private:
    std::map<int, bool> deleted_;
};

mail::Message Mail(std::string subject, int second = 0) {
    mail::Message m;
    m.subject = std::move(subject);
    m.fromAddress = "taro@example.jp";
    m.date = {2026, 3, 5, 9, 15, second};
    return m;
}

class CheckPassTest : public testing::Test {
protected:
    void RunPass() { CheckPass(window, mailbox, sendList, bodyList).Run(); }
    std::vector<std::string> Keys() const { return {sendList.begin(), sendList.end()}; }

    FakeWindow window;
    FakeMailbox mailbox;
    SendList sendList;
    std::vector<std::string> bodyList;
};

TEST_F(CheckPassTest, EmptyMailboxQuitsWithoutALogLine) {
    window.rows = {Notify("x")};
    RunPass();
    EXPECT_EQ(mailbox.commands, (std::vector<std::string>{"LOGIN", "STAT", "QUIT"}));
    EXPECT_EQ(window.events, (std::vector<std::string>{"processing", "waiting"}));
}

TEST_F(CheckPassTest, FailedLoginIsLoggedAndEndsThePassQuietly) {
    mailbox.refuseLogin = true;
    mailbox.messages = {Mail("x")};
    window.rows = {Notify("x")};
    RunPass();
    EXPECT_EQ(mailbox.commands, std::vector<std::string>{"LOGIN"});
    EXPECT_EQ(window.logs, std::vector<std::string>{Sjis("POP3ログイン失敗")});
    EXPECT_EQ(window.events.back(), "waiting");
}

TEST_F(CheckPassTest, LogLinesAreByteForByte) {
    mailbox.messages = {Mail(Sjis("  会議 \t"))};
    window.rows = {Notify(Sjis("会議")), Forward(Sjis("会")), Delete(Sjis("議"))};
    RunPass();
    const std::string tail = Sjis(" 差出人:taro@example.jp ｷｰﾜｰﾄﾞ:");
    EXPECT_EQ(window.logs, (std::vector<std::string>{
                               Sjis("通知しました　件名:会議") + tail + Sjis("会議"),
                               Sjis("転送しました　件名:会議") + tail + Sjis("会"),
                               Sjis("削除しました　件名:会議") + tail + Sjis("議"),
                           }));
    EXPECT_EQ(Keys(), std::vector<std::string>{"20260305091500" + Sjis("会議")});
}

TEST_F(CheckPassTest, SweepsRunNotifyForwardDeleteWhateverTheRowOrder) {
    mailbox.messages = {Mail("hit")};
    window.rows = {Delete("hit"), Forward("hit"), Notify("hit")};
    RunPass();
    EXPECT_EQ(window.events,
              (std::vector<std::string>{"processing", "tuuchi hit hit 20260305091500", "log",
                                        "tensou hit", "log", "log", "waiting"}));
    EXPECT_EQ(mailbox.commands,
              (std::vector<std::string>{"LOGIN", "STAT", "RETR 1", "DELE 1", "QUIT"}));
}

TEST_F(CheckPassTest, EveryMatchingRowActsButOnlyOneKeyIsAdded) {
    mailbox.messages = {Mail("hit")};
    window.rows = {Notify("hit"), Notify("it")};
    RunPass();
    EXPECT_EQ(window.logs.size(), 2u);
    EXPECT_EQ(Keys(), std::vector<std::string>{"20260305091500hit"});
}

TEST_F(CheckPassTest, SeveralDeleteRowsSendOneDeleAndOneLogLine) {
    mailbox.messages = {Mail("hit")};
    window.rows = {Delete("hit"), Delete("h"), Notify("hit")};
    RunPass();
    EXPECT_EQ(mailbox.commands,
              (std::vector<std::string>{"LOGIN", "STAT", "RETR 1", "DELE 1", "QUIT"}));
    ASSERT_EQ(window.logs.size(), 2u);
    EXPECT_NE(window.logs[1].find(Sjis("ｷｰﾜｰﾄﾞ:hit")), std::string::npos);
}

TEST_F(CheckPassTest, HandledAndUnmatchedMessages) {
    sendList.Append("20260305091500handled");
    mailbox.messages = {Mail("handled"), Mail("nothing"), Mail("dup", 1), Mail("dup", 1)};
    window.rows = {Notify("handled"), Notify("dup")};
    RunPass();
    EXPECT_EQ(window.logs.size(), 1u) << "only the first of two messages with one key acts";
    EXPECT_EQ(Keys(), (std::vector<std::string>{"20260305091500handled", "20260305091501dup"}));
    EXPECT_EQ(mailbox.commands.size(), 7u) << "every message is retrieved";
}

TEST_F(CheckPassTest, EachPlaceIsSearchedOnlyWhenMarked) {
    mail::Message m = Mail("subject");
    m.fromName = "Sender";
    m.bodyLines = {"first line", "body word"};
    mailbox.messages = {m};
    window.rows = {
        {"word", true, true, false, Sjis("通知")},    // only in the body, not marked
        {"Sender", true, false, true, Sjis("通知")},  // only in the sender, not marked
        {"word", false, false, true, Sjis("通知")},
        {"Sender", false, true, false, Sjis("通知")},
        {"subject", false, true, true, Sjis("通知")},  // only in the subject, not marked
        {"word", true, true, true, "x"},               // no action of a sweep
    };
    RunPass();
    ASSERT_EQ(window.logs.size(), 2u);
    EXPECT_NE(window.logs[0].find(Sjis("ｷｰﾜｰﾄﾞ:word")), std::string::npos);
    EXPECT_NE(window.logs[1].find(Sjis("ｷｰﾜｰﾄﾞ:Sender")), std::string::npos);
    EXPECT_EQ(bodyList, (std::vector<std::string>{"first line", "body word"}));
}

TEST_F(CheckPassTest, RowsAreReadWhenTestedSoEditsDuringAPauseCount) {
    mailbox.messages = {Mail("hit")};
    window.rows = {Notify("hit"), Notify("hit"), Notify("hit"), Delete("hit")};
    window.duringMail = [&] {
        window.rows.erase(window.rows.begin() + 1, window.rows.end());  // leaves row 1
    };
    RunPass();
    EXPECT_EQ(window.logs.size(), 1u) << "rows past the new end read empty";
    EXPECT_EQ(mailbox.commands, (std::vector<std::string>{"LOGIN", "STAT", "RETR 1", "QUIT"}));
}

TEST_F(CheckPassTest, ErrorEndsThePassWithoutQuitAndWithoutTheCurrentKey) {
    mailbox.messages = {Mail("one"), Mail("two"), Mail("three")};
    window.rows = {Notify("t"), Notify("o")};
    window.duringMail = [&] {
        if (window.events.size() > 4) {  // inside the mails of message 2
            throw std::runtime_error("550 refused");
        }
    };
    EXPECT_THROW(RunPass(), std::runtime_error);
    EXPECT_EQ(Keys(), std::vector<std::string>{"20260305091500one"});
    EXPECT_EQ(mailbox.commands.back(), "RETR 2");
    EXPECT_NE(window.events.back(), "waiting");
}

TEST_F(CheckPassTest, LostConnectionDuringRetrievalEndsThePass) {
    mailbox.messages = {Mail("one"), Mail("two")};
    mailbox.failRetrieveOf = 2;
    window.rows = {Notify("one")};
    EXPECT_THROW(RunPass(), std::runtime_error);
    EXPECT_EQ(Keys(), std::vector<std::string>{"20260305091500one"});
    EXPECT_EQ(mailbox.commands.back(), "RETR 2");
}

TEST_F(CheckPassTest, FailedQuitStillShowsWaitingThenReportsTheError) {
    mailbox.failQuit = true;
    EXPECT_THROW(RunPass(), std::runtime_error);
    EXPECT_EQ(window.events.back(), "waiting");
}

struct OccursCase {
    const char* name;
    std::string keyword;
    std::string text;
    bool occurs;
};

class KeywordOccursTest : public testing::TestWithParam<OccursCase> {};

TEST_P(KeywordOccursTest, ContiguousBytesCaseSensitive) {
    EXPECT_EQ(KeywordOccurs(GetParam().keyword, GetParam().text), GetParam().occurs);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeywordOccursTest,
    testing::Values(OccursCase{"Inside", "bc", "abcd", true},
                    OccursCase{"CaseMatters", "abc", "ABC", false},
                    OccursCase{"EmptyKeywordNowhere", "", "abc", false},
                    OccursCase{"EmptyKeywordNotInEmptyText", "", "", false},
                    OccursCase{"HalfAndFullWidthDiffer", "A", Sjis("Ａ"), false},
                    OccursCase{"MayStartOnASecondByte", "\x5c", Sjis("表"), true},
                    OccursCase{"SpanningTheFoldSpaceFails", Sjis("会議"), Sjis("会 議"), false},
                    OccursCase{"LongerThanText", "abcd", "abc", false}),
    [](const testing::TestParamInfo<OccursCase>& info) { return info.param.name; });

}  // namespace

// 条件テスト against the scripted POP3 server: what a check would do with
// every message, with nothing done: no DELE (the script has none, so the
// server would report one), no mail, no file, one job log line.

#include <gtest/gtest.h>

#include <atomic>
#include <utility>

#include "tests/watch/WatchSupport.h"

namespace {

using watchtest::ClosedPort;
using watchtest::Mail;
using watchtest::Retrievals;
using watchtest::Row;
using watchtest::Session;

// In the server's order, oldest first: a handled invoice, an ad, an invoice
// that is also an ad, and one matching nothing.
const std::vector<Mail> kFour = {
    {"invoice old", 1}, {"ad sale", 3}, {"invoice ad", 4}, {"hello", 2}};
const std::string kHandledKey = "20260305000100invoice old";  // TZ=UTC

class WatchTrialTest : public watchtest::RowsWatchTest {
protected:
    void SetUp() override {
        RowsWatchTest::SetUp();
        dir_.Write("SENDLIST.txt", kHandledKey + "\r\n");
        rows_ = {Row("invoice", condition_text::kNotify), Row("ad", condition_text::kDelete),
                 Row("invoice", condition_text::kForward)};
    }
    core::TrialResult Trial(const core::TrialControl& control = {}) {
        auto needs = Needs();
        return watch_->RunTrial(needs, control);
    }
};

TEST_F(WatchTrialTest, ListsWhatACheckWouldDoNewestFirstAndDoesNothing) {
    mailtest::ScriptedServer server(Session(Retrievals(kFour)));
    Use(server.Port());
    std::vector<std::pair<int, int>> progress;
    core::TrialControl control;
    control.progress = [&](int number, int count) { progress.emplace_back(number, count); };
    const core::TrialResult result = Trial(control);
    EXPECT_EQ(server.Finish(), "");

    ASSERT_EQ(result.messages.size(), 4u);
    std::vector<std::string> order;
    for (const PassMessage& message : result.messages) {
        order.push_back(message.subject);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"invoice ad", "ad sale", "hello", "invoice old"}));
    const PassMessage& both = result.messages[0];
    EXPECT_EQ(both.dateHeader, "Thu, 5 Mar 2026 09:04:00 +0900");
    EXPECT_EQ(both.stamp, "20260305000400");
    EXPECT_EQ(both.sender, "Taro <taro@example.jp>");
    EXPECT_FALSE(both.handled);
    EXPECT_EQ(both.matches, (std::vector<PassMatch>{{1, PassAction::Notify, "invoice"},
                                                    {3, PassAction::Forward, "invoice"},
                                                    {2, PassAction::Delete, "ad"}}));
    EXPECT_EQ(result.messages[1].matches, (std::vector<PassMatch>{{2, PassAction::Delete, "ad"}}));
    EXPECT_TRUE(result.messages[2].matches.empty());
    EXPECT_TRUE(result.messages[3].handled);
    EXPECT_TRUE(result.messages[3].matches.empty()) << "handled: nothing would happen";
    EXPECT_EQ(result.notify, 1);
    EXPECT_EQ(result.forward, 1);
    EXPECT_EQ(result.deletions, 2);
    EXPECT_FALSE(result.deletionsHeldBack);
    EXPECT_FALSE(result.stopped);
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 4}, {2, 4}, {3, 4}, {4, 4}}));

    EXPECT_EQ(view_.logs, std::vector<std::string>{"条件テストを実行しました　件数:4"});
    EXPECT_TRUE(view_.desktop.empty());
    EXPECT_EQ(dir_.EntryCount(), 1u) << "SENDLIST.txt alone, as it was";
    EXPECT_EQ(dir_.Read("SENDLIST.txt"), kHandledKey + "\r\n");
}

// The examined memory does not make the trial skip a message, and the
// trial leaves it as it was: the check after it examines everything still.
TEST_F(WatchTrialTest, EveryMessageIsTriedAndTheCheckAfterItActsAsBefore) {
    mailtest::ScriptedServer server(
        {Session(Retrievals(kFour)), Session(Retrievals(kFour)), Session(Retrievals(kFour))});
    Use(server.Port());
    rows_ = {Row("hello", condition_text::kNotify)};
    EXPECT_EQ(Trial().notify, 1);
    EXPECT_EQ(Trial().notify, 1) << "a second trial finds the same";
    EXPECT_FALSE(Check().failed);
    EXPECT_EQ(server.Finish(), "");
    EXPECT_EQ(view_.desktop.size(), 1u) << "the check notified; the trials did not";
}

// A stop ends the trial after the message it is reading, with QUIT; what
// it found so far is given.
TEST_F(WatchTrialTest, AStopEndsItAfterTheMessageItReads) {
    mailtest::Conversation steps = Retrievals(kFour);
    steps.resize(2 + 2 * 4);  // STAT and the first two messages
    mailtest::ScriptedServer server(Session(steps));
    Use(server.Port());
    std::atomic<bool> stop = false;
    core::TrialControl control;
    control.stop = &stop;
    control.progress = [&](int number, int) { stop = number == 2; };
    const core::TrialResult result = Trial(control);
    EXPECT_EQ(server.Finish(), "");
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(result.messages.size(), 2u);
}

// A trial that would delete too many says so, as a check would hold them
// back; the guard's own line and warning stay out of it.
TEST_F(WatchTrialTest, SaysWhenACheckWouldHoldTheDeletionsBack) {
    mailtest::ScriptedServer server(Session(Retrievals(kFour)));
    Use(server.Port(), 1);
    const core::TrialResult result = Trial();
    EXPECT_EQ(server.Finish(), "");
    EXPECT_EQ(result.deletions, 2);
    EXPECT_TRUE(result.deletionsHeldBack);
    EXPECT_EQ(view_.logs.size(), 1u);
    EXPECT_TRUE(view_.desktop.empty());
}

struct FailureCase {
    const char* name;
    mailtest::Conversation script;  // empty: nothing listens
    std::string text;               // how what() and the log line begin
};

void PrintTo(const FailureCase& row, std::ostream* out) {
    *out << row.name;
}

class TrialFailureTest : public watchtest::RowsWatchTest,
                         public testing::WithParamInterface<FailureCase> {};

// A failure is an error for the user and one log line, never trouble: the
// health, the report of the next check and the login delay stay as they
// were.
TEST_P(TrialFailureTest, IsAnErrorAndOneLogLineNotTrouble) {
    const FailureCase& row = GetParam();
    std::unique_ptr<mailtest::ScriptedServer> server;
    if (!row.script.empty()) {
        server = std::make_unique<mailtest::ScriptedServer>(row.script);
    }
    Use(server ? server->Port() : ClosedPort(), 20, 1);
    rows_ = {Row("x", condition_text::kDelete)};
    auto needs = Needs();
    try {
        (void)watch_->RunTrial(needs);
        FAIL() << "the trial went through";
    } catch (const core::TrialFailed& error) {
        EXPECT_EQ(std::string(error.what()).rfind(row.text, 0), 0u) << error.what();
        ASSERT_EQ(view_.logs.size(), 1u);
        EXPECT_EQ(view_.logs[0], error.what());
    }
    if (server) {
        EXPECT_EQ(server->Finish(), "");
    }
    EXPECT_FALSE(watch_->Health().InTrouble());
    EXPECT_TRUE(view_.desktop.empty());
    EXPECT_EQ(dir_.EntryCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrialFailureTest,
    testing::Values(
        FailureCase{
            "NothingListens", {}, "条件テストを実行できませんでした(POP3ログイン失敗)　理由:"},
        FailureCase{
            "LoginRefused",
            {"S: +OK ready", "C: CAPA", "S: -ERR", "C: USER joe", "S: +OK", "C: PASS pw",
             "S: -ERR [AUTH] no", "C: QUIT"},
            "条件テストを実行できませんでした(POP3ログイン失敗)　理由:POP3 PASSに失敗しました"},
        FailureCase{"LostAfterTheLogin",
                    {"S: +OK ready", "C: CAPA", "S: -ERR", "C: USER joe", "S: +OK", "C: PASS pw",
                     "S: +OK in", "C: STAT", "S: +OK 1 10", "C: RETR 1", "DROP"},
                    "条件テストを実行できませんでした(POP3受信失敗)　理由:"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

}  // namespace

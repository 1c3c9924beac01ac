// The deletion guard of a check against the scripted POP3 server: too many
// deletions are held back with a warning and asked about; the answer lets
// the next check delete them, or keeps them for good.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/watch/WatchSupport.h"

namespace {

using watchtest::Mail;
using watchtest::Retrievals;
using watchtest::Row;
using watchtest::Session;

const std::string kHeldBack = "削除件数が上限を超えたため削除しませんでした　件数:25";

// 25 advertisements among 30 messages; seven of them ("ad 2", "ad 20" …
// "ad 25") are also notified.
std::vector<Mail> ThirtyMails() {
    std::vector<Mail> mails;
    for (int i = 1; i <= 30; ++i) {
        mails.push_back({(i <= 25 ? "ad " : "mail ") + std::to_string(i), i});
    }
    return mails;
}

// The session of a check that retrieves the thirty and then deletes the
// advertisements.
mailtest::Conversation DeletingTheAds() {
    mailtest::Conversation steps = Retrievals(ThirtyMails());
    for (int i = 1; i <= 25; ++i) {
        steps.insert(steps.end(), {"C: DELE " + std::to_string(i), "S: +OK"});
    }
    return Session(steps);
}

long Count(const std::vector<std::string>& lines, const std::string& head) {
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& line) { return line.rfind(head, 0) == 0; });
}

class WatchGuardTest : public watchtest::RowsWatchTest {
protected:
    [[nodiscard]] long Lines(std::string_view file) const {
        const std::string text = dir_.Read(file);
        return std::count(text.begin(), text.end(), '\n');
    }
    void SetUp() override {
        RowsWatchTest::SetUp();
        rows_ = {Row("ad", condition_text::kDelete), Row("ad 2", condition_text::kNotify)};
    }
    // The first check, which holds the deletions back.
    core::CheckReport HeldBack() {
        const core::CheckReport report = Check();
        EXPECT_FALSE(report.failed) << "a warning, not trouble";
        EXPECT_EQ(report.guarded.size(), 25u);
        return report;
    }
};

// Nothing is deleted; the notifications go out once; the log and the desktop
// say so; the notified ones stay to delete, the rest are not handled.
TEST_F(WatchGuardTest, TooManyDeletionsAreHeldBackWithAWarning) {
    mailtest::ScriptedServer server(
        {Session(Retrievals(ThirtyMails())), Session(Retrievals(ThirtyMails()))});
    Use(server.Port());
    const core::CheckReport report = HeldBack();
    EXPECT_EQ(report.health, WatchHealth::Change::None);
    EXPECT_EQ(report.guarded.front().subject, "ad 1");
    EXPECT_EQ(report.guarded.front().matches,
              (std::vector<PassMatch>{{1, PassAction::Delete, "ad"}}));
    EXPECT_EQ(report.guarded[1].matches, (std::vector<PassMatch>{{2, PassAction::Notify, "ad 2"},
                                                                 {1, PassAction::Delete, "ad"}}));
    EXPECT_EQ(Count(view_.logs, kHeldBack), 1);
    EXPECT_EQ(Count(view_.logs, "削除しました"), 0);
    EXPECT_EQ(Count(view_.logs, "通知しました"), 7);
    ASSERT_EQ(view_.desktop.size(), 8u) << "seven notifications and the warning";
    EXPECT_EQ(view_.desktop.back(),
              (std::pair<std::string, std::string>{"オルベリン: 削除を保留しました", kHeldBack}));
    EXPECT_EQ(Lines("DELETELIST.txt"), 7);
    EXPECT_EQ(Lines("SENDLIST.txt"), 7);

    // Unanswered, the next check asks again, and notifies nothing twice.
    view_.logs.clear();
    view_.desktop.clear();
    EXPECT_EQ(Check().guarded.size(), 25u);
    EXPECT_EQ(server.Finish(), "");
    EXPECT_EQ(Count(view_.logs, kHeldBack), 1);
    EXPECT_EQ(Count(view_.logs, "通知しました"), 0);
    EXPECT_EQ(view_.desktop.size(), 1u);
}

// はい: the next check deletes exactly those 25, past the guard; after that
// they are handled and the mailbox is left with the other five.
TEST_F(WatchGuardTest, AllowedTheNextCheckDeletesThem) {
    mailtest::ScriptedServer server({Session(Retrievals(ThirtyMails())), DeletingTheAds()});
    Use(server.Port());
    const core::CheckReport report = HeldBack();
    watch_->AllowGuardedDeletions(report.guarded);
    view_.logs.clear();
    const core::CheckReport next = Check();
    EXPECT_EQ(server.Finish(), "");
    EXPECT_FALSE(next.failed);
    EXPECT_TRUE(next.guarded.empty());
    EXPECT_EQ(Count(view_.logs, "削除しました"), 25);
    EXPECT_EQ(Count(view_.logs, "通知しました"), 0) << "notified once, in the first check";
    EXPECT_EQ(Count(view_.logs, kHeldBack), 0);
    EXPECT_EQ(dir_.Read("DELETELIST.txt"), "");
    EXPECT_EQ(Lines("SENDLIST.txt"), 25);
}

// いいえ: kept, never deleted and never asked about again, also after a
// restart; the answer is on the disk, owner-only.
TEST_F(WatchGuardTest, KeptTheyAreNeverAskedAboutAgain) {
    mailtest::ScriptedServer server({Session(Retrievals(ThirtyMails())),
                                     Session(Retrievals(ThirtyMails())),
                                     Session(Retrievals(ThirtyMails()))});
    Use(server.Port());
    const core::CheckReport report = HeldBack();
    watch_->KeepGuardedMessages(report.guarded);
    EXPECT_EQ(dir_.Read("DELETELIST.txt"), "") << "the notified ones no longer wait for deletion";
    struct stat status {};
    ASSERT_EQ(::stat("KEEPLIST.txt", &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    view_.logs.clear();
    view_.desktop.clear();
    EXPECT_TRUE(Check().guarded.empty());
    Restart();
    EXPECT_TRUE(Check().guarded.empty());
    EXPECT_EQ(server.Finish(), "") << "no DELE in either check";
    EXPECT_TRUE(view_.logs.empty()) << "nothing done, nothing asked";
    EXPECT_TRUE(view_.desktop.empty());
}

struct LimitCase {
    const char* name;
    int limit;
    int messages;
    int ads;  // the first `ads` messages match the delete row
    bool heldBack;
};

class GuardLimitTest : public watchtest::RowsWatchTest,
                       public testing::WithParamInterface<LimitCase> {};

// At the limit, or at half of a mailbox, a check deletes as it always did.
TEST_P(GuardLimitTest, HoldsBackOnlyPastTheLimitOrHalfTheMailbox) {
    const LimitCase& row = GetParam();
    std::vector<Mail> mails;
    for (int i = 1; i <= row.messages; ++i) {
        mails.push_back({(i <= row.ads ? "ad " : "mail ") + std::to_string(i), i % 60});
    }
    mailtest::Conversation steps = Retrievals(mails);
    // A mailbox that could not trip the guard even if every message were
    // deleted has each DELE right after its message, as always; otherwise
    // they wait for the end of the examination.
    const bool asItGoes = row.messages <= 10 && (row.limit == 0 || row.messages <= row.limit);
    for (int i = 1; i <= (row.heldBack ? 0 : row.ads); ++i) {
        const std::string dele = "C: DELE " + std::to_string(i);
        const auto at =
            asItGoes ? std::find(steps.begin(), steps.end(), "C: RETR " + std::to_string(i + 1))
                     : steps.end();
        steps.insert(at, {dele, "S: +OK"});
    }
    mailtest::ScriptedServer server(Session(steps));
    Use(server.Port(), row.limit);
    rows_ = {Row("ad", condition_text::kDelete)};
    const core::CheckReport report = Check();
    EXPECT_EQ(server.Finish(), "");
    EXPECT_FALSE(report.failed);
    EXPECT_EQ(report.guarded.size(), row.heldBack ? std::size_t(row.ads) : 0u);
    EXPECT_EQ(Count(view_.logs, "削除しました"), row.heldBack ? 0 : row.ads);
}

INSTANTIATE_TEST_SUITE_P(Cases, GuardLimitTest,
                         testing::Values(LimitCase{"AtTheLimit", 20, 60, 20, false},
                                         LimitCase{"OnePastTheLimit", 20, 60, 21, true},
                                         LimitCase{"HalfOfTheMailbox", 20, 30, 15, false},
                                         LimitCase{"MoreThanHalf", 20, 30, 16, true},
                                         LimitCase{"AllOfASmallMailbox", 20, 10, 10, false},
                                         LimitCase{"MoreThanHalfOfEleven", 20, 11, 6, true},
                                         LimitCase{"NoLimitStillHalf", 0, 60, 31, true},
                                         LimitCase{"NoLimit", 0, 100, 50, false},
                                         LimitCase{"ALowerLimit", 3, 5, 4, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

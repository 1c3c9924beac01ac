/*
 * Drives WatchHealth and HealthMailSchedule through scripted passes at fixed time steps.
 * WatchHealth counts failed passes in a row, reports TroubleBegan on the pass that reaches its
 * threshold and TroubleEnded on the next working pass, and keeps the time the failing run began.
 * HealthMailSchedule reads that state and change on each pass to say which mail is due, and is
 * told through TroubleMailSent when one went out.
 */
#include "core/watch/HealthMailSchedule.h"
#include "core/watch/WatchHealth.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Change = WatchHealth::Change;

struct HealthCase {
    const char* name;
    int troubleAfter;
    std::string passes;  // 'F' failed, 'O' worked, one a minute
    std::vector<Change> changes;
    std::time_t failingSince;  // at the end
};

class WatchHealthTest : public testing::TestWithParam<HealthCase> {};

TEST_P(WatchHealthTest, TellsTroubleOnceWhenItBeginsAndOnceWhenItEnds) {
    const auto& c = GetParam();
    WatchHealth health(c.troubleAfter);
    std::vector<Change> changes;
    std::time_t now = 1000;
    for (const char pass : c.passes) {
        // Passes are a minute apart from 1000: in TheThirdBeginsIt the failures at 1060, 1120 and
        // 1180 reach three, so TroubleBegan comes at 1180 while FailingSince stays 1060, the first
        // of the run.
        changes.push_back(health.PassEnded(pass == 'F', now));
        now += 60;
    }
    EXPECT_EQ(changes, c.changes);
    // FailingSince is checked only while trouble lasts, so the 0 of cases that end recovered is
    // never compared.
    if (health.InTrouble()) {
        EXPECT_EQ(health.FailingSince(), c.failingSince);
    }
}

constexpr auto N = Change::None;
constexpr auto B = Change::TroubleBegan;
constexpr auto E = Change::TroubleEnded;

INSTANTIATE_TEST_SUITE_P(
    Runs, WatchHealthTest,
    testing::Values(HealthCase{"TwoFailuresAreNoTrouble", 3, "FFO", {N, N, N}, 0},
                    HealthCase{"TheThirdBeginsIt", 3, "OFFFF", {N, N, N, B, N}, 1060},
                    HealthCase{"AWorkingPassEndsIt", 3, "FFFOFF", {N, N, B, E, N, N}, 0},
                    HealthCase{"AgainAfterRecovery", 2, "FFOFF", {N, B, E, N, B}, 1180},
                    HealthCase{"OneIsEnough", 1, "FOF", {B, E, B}, 1120}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WatchHealth, AResetForgetsTheTrouble) {
    WatchHealth health(2);
    (void)health.PassEnded(true, 1);
    (void)health.PassEnded(true, 2);
    ASSERT_TRUE(health.InTrouble());
    health.Reset();
    EXPECT_FALSE(health.InTrouble());
    EXPECT_EQ(health.PassEnded(false, 3), Change::None) << "nothing to recover from";
    // A threshold of zero is raised to one.
    EXPECT_EQ(WatchHealth(0).TroubleAfter(), 1);
}

// Passes ten minutes apart: 'F' failed, 'f' failed and the health mail due
// after it could not be sent, 'O' worked. `mails` has, for each pass, the mail
// due: '-' none, 'T' trouble, 'R' recovery.
struct MailCase {
    const char* name;
    std::string passes;
    std::string mails;
};

class HealthMailTest : public testing::TestWithParam<MailCase> {};

TEST_P(HealthMailTest, MailsWhenTroubleLastedAnHourAndWhenItIsOver) {
    const auto& c = GetParam();
    WatchHealth health(3);
    HealthMailSchedule schedule;
    std::string mails;
    std::time_t now = 1000;
    for (const char pass : c.passes) {
        // 'F' and 'f' both count as failed passes; they differ only in whether the mail went out.
        const auto change = health.PassEnded(pass != 'O', now);
        const auto due = schedule.PassEnded(health, change, now);
        mails += due == HealthMailSchedule::Due::Trouble    ? 'T'
                 : due == HealthMailSchedule::Due::Recovery ? 'R'
                                                            : '-';
        // Not calling TroubleMailSent for 'f' leaves the trouble mail due, so the next pass asks
        // for it again.
        if (due == HealthMailSchedule::Due::Trouble && pass != 'f') {
            schedule.TroubleMailSent();
        }
        now += 600;
    }
    EXPECT_EQ(mails, c.mails);
}

// In AnHourOfTroubleThenRecovery the first failure is at 1000 and the seventh pass, at 4600, is
// the first an hour later, hence T there; the working pass then gives R. Without a sent trouble
// mail no R follows.
INSTANTIATE_TEST_SUITE_P(
    Runs, HealthMailTest,
    testing::Values(MailCase{"TroubleUnderAnHourSendsNothing", "FFFFFFO", "-------"},
                    MailCase{"AnHourOfTroubleThenRecovery", "FFFFFFFFO", "------T-R"},
                    MailCase{"AnUnsentTroubleMailIsDueAgain", "FFFFFFffFO", "------TTTR"},
                    MailCase{"NoRecoveryMailWithoutATroubleMail", "FFFFFFfO", "------T-"},
                    MailCase{"ANewTroubleCountsAfresh", "FFFFFFFOFFFFFFF", "------TR------T"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

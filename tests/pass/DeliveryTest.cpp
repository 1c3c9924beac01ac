/*
 * Tests DeliverToEach, which walks a five-field destination list. For each field still non-empty
 * after trimming blanks, and not turned down by ShouldSend, it calls the send function, tells the
 * MailCopies object Sent and then calls the pause function. RecordingCopies and the lambdas write
 * into one shared events vector, so each expected list fixes the exact order of those calls. The
 * failure cases show that a refused copy is reported through Refused and the loop moves on, while
 * certificate and token failures leave the loop with the error. The last two tests cover
 * EveryCopy, which lets the first refusal reach the caller, and RefusedForGood.
 */
#include "core/pass/Delivery.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <set>
#include <stdexcept>

#include "mail/MailError.h"
#include "mail/TokenRefused.h"

namespace {

// Records what the loop tells it, in the loop's order; `done` are the
// destinations that want no copy.
class RecordingCopies : public MailCopies {
public:
    // Destinations that ShouldSend turns down; a destination listed here gets neither a send call
    // nor a pause.
    std::set<std::string> done;
    // Must point at a live vector before DeliverToEach runs, since Sent and Refused write through
    // it directly.
    std::vector<std::string>* events = nullptr;

    bool ShouldSend(const std::string& destination) override { return !done.contains(destination); }
    // Receives the trimmed address, as the BlanksAroundAnAddress case expects "sent a@x".
    void Sent(const std::string& destination) override { events->push_back("sent " + destination); }
    void Refused(const std::string& destination, const mail::MailError& error) override {
        // The error's what() follows a colon, so the expected strings carry the failure text
        // verbatim.
        events->push_back("refused " + destination + ": " + error.what());
    }
};

struct DeliveryCase {
    const char* name;
    std::vector<std::string> fields;
    std::set<std::string> done;
    std::vector<std::string> copies;  // "pause" after each copy sent
};

// Lets gtest name a failing row by its name instead of dumping the struct's bytes.
void PrintTo(const DeliveryCase& row, std::ostream* out) {
    *out << row.name;
}

class DeliveryTest : public testing::TestWithParam<DeliveryCase> {};

TEST_P(DeliveryTest, OneCopyAndOnePausePerFilledFieldThatWantsOne) {
    std::vector<std::string> events;
    RecordingCopies copies;
    copies.done = GetParam().done;
    copies.events = &events;
    // The send lambda records the address before DeliverToEach reports Sent, so each copy shows as
    // the address, then "sent address", then "pause".
    DeliverToEach(
        GetParam().fields, copies, [&](const std::string& address) { events.push_back(address); },
        [&] { events.push_back("pause"); });
    EXPECT_EQ(events, GetParam().copies);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeliveryTest,
    testing::Values(
        DeliveryCase{"OnlyThirdFilled", {"", "", "c@x", "", ""}, {}, {"c@x", "sent c@x", "pause"}},
        DeliveryCase{"BlanksAroundAnAddress",
                     {" \ta@x \r\n", "", "", "", ""},
                     {},
                     {"a@x", "sent a@x", "pause"}},
        DeliveryCase{"BlankFieldCountsAsEmpty",
                     {"  ", "b@x", "\t", "", ""},
                     {},
                     {"b@x", "sent b@x", "pause"}},
        DeliveryCase{"AllInOrder",
                     {"a@x", "b@x", "", "d@x", "e@x"},
                     {},
                     {"a@x", "sent a@x", "pause", "b@x", "sent b@x", "pause", "d@x", "sent d@x",
                      "pause", "e@x", "sent e@x", "pause"}},
        DeliveryCase{"DoneOnesAreSkippedWithoutAPause",
                     {"a@x", "b@x", "c@x", "", ""},
                     {"a@x", "c@x"},
                     {"b@x", "sent b@x", "pause"}},
        DeliveryCase{"FullWidthSpaceIsNotTrimmed",
                     {"\x81\x40"
                      "a@x",
                      "", "", "", ""},
                     {},
                     {"\x81\x40"
                      "a@x",
                      "sent \x81\x40"
                      "a@x",
                      "pause"}}),
    [](const testing::TestParamInfo<DeliveryCase>& info) { return info.param.name; });

struct FailureCase {
    const char* name;
    std::function<void()> fail;  // what sending to b@x does
    std::vector<std::string> events;
    // True when the failure must leave DeliverToEach as a mail::MailError instead of being
    // reported through Refused.
    bool endsTheLoop;
};

void PrintTo(const FailureCase& row, std::ostream* out) {
    *out << row.name;
}

class DeliveryFailureTest : public testing::TestWithParam<FailureCase> {};

// A copy refused to one destination leaves the others theirs; what keeps
// every destination from its copy ends the loop.
TEST_P(DeliveryFailureTest, ARefusedCopyIsToldAndTheLoopGoesOnUnlessAllWouldFail) {
    std::vector<std::string> events;
    RecordingCopies copies;
    copies.events = &events;
    const auto send = [&](const std::string& address) {
        // fail runs before the address is recorded, so a failing b@x never appears as its own
        // event, only as a refused line.
        if (address == "b@x") {
            GetParam().fail();
        }
        events.push_back(address);
    };
    const auto deliver = [&] {
        DeliverToEach({"a@x", "b@x", "c@x", "", ""}, copies, send,
                      [&] { events.push_back("pause"); });
    };
    if (GetParam().endsTheLoop) {
        // EXPECT_THROW catches by type, so CertificateError and TokenRefused pass here as kinds of
        // mail::MailError.
        EXPECT_THROW(deliver(), mail::MailError);
    } else {
        EXPECT_NO_THROW(deliver());
    }
    // In the ending cases the events stop after a@x's pause: b@x gets no refused line and c@x is
    // never tried.
    EXPECT_EQ(events, GetParam().events);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeliveryFailureTest,
    testing::Values(FailureCase{"RecipientRefused",
                                [] { throw mail::MessageRefused(550, "550 no such user"); },
                                {"a@x", "sent a@x", "pause", "refused b@x: 550 no such user", "c@x",
                                 "sent c@x", "pause"},
                                false},
                    FailureCase{"ConnectionLost",
                                [] { throw mail::MailError("connection lost"); },
                                {"a@x", "sent a@x", "pause", "refused b@x: connection lost", "c@x",
                                 "sent c@x", "pause"},
                                false},
                    FailureCase{"CertificateRefused",
                                [] {
                                    throw mail::CertificateError(
                                        "unknown issuer", "smtp.x",
                                        mail::CertificateProblem::UnknownIssuer, {});
                                },
                                {"a@x", "sent a@x", "pause"},
                                true},
                    FailureCase{"TokenRefused",
                                [] { throw mail::TokenRefused("SMTP AUTH XOAUTH2 failed: 535"); },
                                {"a@x", "sent a@x", "pause"},
                                true}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// EveryCopy is used as it is: with it, a 451 refusal of b@x leaves the loop and c@x is never sent.
TEST(DeliveryFailureTest, EveryCopyPassesTheFirstRefusalOnAsItWas) {
    EveryCopy every;
    std::vector<std::string> sent;
    try {
        DeliverToEach(
            {"a@x", "b@x", "c@x", "", ""}, every,
            [&](const std::string& address) {
                if (address == "b@x") {
                    throw mail::MessageRefused(451, "451 try later");
                }
                sent.push_back(address);
            },
            [] {});
        // Reached only if DeliverToEach returns normally.
        ADD_FAILURE() << "the refusal did not reach the caller";
    } catch (const mail::MessageRefused& error) {
        // Catching MessageRefused and reading code 451 shows the caller gets the thrown error with
        // its code intact.
        EXPECT_EQ(error.code(), 451);
    }
    EXPECT_EQ(sent, std::vector<std::string>{"a@x"});
}

TEST(RefusedForGoodTest, OnlyAFiveHundredReplyToTheMessage) {
    // Only a MessageRefused with a 5xx code counts as final: 550 and 554 do, 451 does not.
    EXPECT_TRUE(RefusedForGood(mail::MessageRefused(550, "550 no such user")));
    EXPECT_TRUE(RefusedForGood(mail::MessageRefused(554, "554 rejected")));
    EXPECT_FALSE(RefusedForGood(mail::MessageRefused(451, "451 later")));
    // A plain MailError is not final even when its text starts with a 5xx code.
    EXPECT_FALSE(RefusedForGood(mail::MailError("535 auth failed", "535 auth failed")))
        << "a refused sign-in is the session's, not the recipient's";
    EXPECT_FALSE(RefusedForGood(mail::MailError("connection timed out")));
}

}  // namespace

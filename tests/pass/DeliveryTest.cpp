#include "core/Delivery.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

struct DeliveryCase {
    const char* name;
    std::vector<std::string> fields;
    std::vector<std::string> copies;  // "pause" after each copy sent
};

class DeliveryTest : public testing::TestWithParam<DeliveryCase> {};

TEST_P(DeliveryTest, OneCopyAndOnePausePerFilledField) {
    std::vector<std::string> events;
    DeliverToEach(
        GetParam().fields, [&](const std::string& address) { events.push_back(address); },
        [&] { events.push_back("pause"); });
    EXPECT_EQ(events, GetParam().copies);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeliveryTest,
    testing::Values(
        DeliveryCase{"OnlyThirdFilled", {"", "", "c@x", "", ""}, {"c@x", "pause"}},
        DeliveryCase{"BlanksAroundAnAddress", {" \ta@x \r\n", "", "", "", ""}, {"a@x", "pause"}},
        DeliveryCase{"BlankFieldCountsAsEmpty", {"  ", "b@x", "\t", "", ""}, {"b@x", "pause"}},
        DeliveryCase{"AllInOrder",
                     {"a@x", "b@x", "", "d@x", "e@x"},
                     {"a@x", "pause", "b@x", "pause", "d@x", "pause", "e@x", "pause"}},
        DeliveryCase{"FullWidthSpaceIsNotTrimmed",
                     {"\x81\x40"
                      "a@x",
                      "", "", "", ""},
                     {"\x81\x40"
                      "a@x",
                      "pause"}}),
    [](const testing::TestParamInfo<DeliveryCase>& info) { return info.param.name; });

TEST(DeliveryFailureTest, RefusedCopyStopsTheLoopWithoutAPause) {
    std::vector<std::string> events;
    const auto send = [&](const std::string& address) {
        if (address == "b@x") {
            throw std::runtime_error("550 no such user");
        }
        events.push_back(address);
    };
    EXPECT_THROW(
        DeliverToEach({"a@x", "b@x", "c@x", "", ""}, send, [&] { events.push_back("pause"); }),
        std::runtime_error);
    EXPECT_EQ(events, (std::vector<std::string>{"a@x", "pause"}));
}

}  // namespace

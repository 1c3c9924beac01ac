/*
 * Checks how log file bytes become the text of the log view. CR LF, a lone CR or a lone LF each
 * end a line, one final break is dropped, and NUL becomes a space without cutting the rest. Checks
 * too that writing ends every line with CR LF, and that a view survives the round trip unchanged.
 */
#include "core/settings/JobLogText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

struct LogCase {
    const char* name;
    std::string file;
    std::string view;
};

class LogViewTextTest : public testing::TestWithParam<LogCase> {};

TEST_P(LogViewTextTest, FollowsTheLineFileRule) {
    EXPECT_EQ(LogViewTextOf(GetParam().file), GetParam().view);
}

INSTANTIATE_TEST_SUITE_P(
    Log, LogViewTextTest,
    testing::Values(LogCase{"Empty", "", ""}, LogCase{"CrLf", "a\r\nb\r\n", "a\nb"},
                    LogCase{"LoneCrAndLf", "a\rb\nc", "a\nb\nc"},
                    LogCase{"BlankLineKept", "a\r\n\r\nb\r\n", "a\n\nb"},
                    LogCase{"LastBlankLine", "a\r\n\r\n", "a\n"},
                    LogCase{"NulBecomesASpaceAndTheRestIsRead", "a\r\nb\0c\r\nd"s, "a\nb c\nd"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LogFileBytes, EveryLineEndsWithCrLf) {
    EXPECT_EQ(LogFileBytesOf(""), "");
    EXPECT_EQ(LogFileBytesOf("a"), "a\r\n");
    EXPECT_EQ(LogFileBytesOf("a\n\nb"), "a\r\n\r\nb\r\n");
}

TEST(LogFileBytes, ReadBackGivesTheSameView) {
    for (const std::string view : {"", "x", "a\nb", "a\n\nb", "a\n"}) {
        EXPECT_EQ(LogViewTextOf(LogFileBytesOf(view)), view) << view;
    }
}

}  // namespace

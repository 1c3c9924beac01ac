#include "app/JobLogText.h"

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

INSTANTIATE_TEST_SUITE_P(Log, LogViewTextTest,
                         testing::Values(LogCase{"Empty", "", ""},
                                         LogCase{"CrLf", "a\r\nb\r\n", "a\nb"},
                                         LogCase{"LoneCrAndLf", "a\rb\nc", "a\nb\nc"},
                                         LogCase{"BlankLineKept", "a\r\n\r\nb\r\n", "a\n\nb"},
                                         LogCase{"LastBlankLine", "a\r\n\r\n", "a\n"},
                                         LogCase{"NulEnds", "a\r\nb\0c"s, "a\nb"}),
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

TEST(ConvertWholeText, ConvertsOrGivesNothing) {
    EXPECT_EQ(ConvertWholeText("\x82\xA0"
                               "a\r\n",
                               "CP932", "UTF-8"),
              "\xE3\x81\x82"
              "a\r\n");
    EXPECT_EQ(ConvertWholeText("\xE3\x81\x82", "UTF-8", "CP932"), "\x82\xA0");
    EXPECT_EQ(ConvertWholeText("", "CP932", "UTF-8"), "");
    // A lead byte without its second byte, a byte that is no character, and a
    // character that Shift_JIS lacks.
    EXPECT_EQ(ConvertWholeText("ab\x82", "CP932", "UTF-8"), std::nullopt);
    EXPECT_EQ(ConvertWholeText("a\xA0", "CP932", "UTF-8"), std::nullopt);
    EXPECT_EQ(ConvertWholeText("\xF0\x9F\x98\x80", "UTF-8", "CP932"), std::nullopt);
}

TEST(ConvertWholeText, GrowsItsOutputAsNeeded) {
    const std::string ascii(100000, 'x');
    const auto wide = ConvertWholeText(ascii, "UTF-8", "UTF-16LE");
    ASSERT_TRUE(wide.has_value());
    EXPECT_EQ(wide->size(), 200000u);
    EXPECT_EQ(ConvertWholeText(*wide, "UTF-16LE", "UTF-8"), ascii);
}

}  // namespace

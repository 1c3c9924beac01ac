/*
 * Tests where the desktop autostart entry goes and what it contains. AutostartEntryPath puts it
 * under the given config directory, and falls back to .config under the home directory when that
 * argument is empty or null. AutostartEntryText is driven by rows that pair a program path and
 * working directory with the exact Exec and Path lines they must produce.
 */
#include "core/settings/AutostartEntry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using testing::HasSubstr;

TEST(AutostartEntry, LivesInTheUsersAutostartFolder) {
    EXPECT_EQ(AutostartEntryPath("/x/config", "/home/u"), "/x/config/autostart/vestrel.desktop");
    EXPECT_EQ(AutostartEntryPath("", "/home/u"), "/home/u/.config/autostart/vestrel.desktop");
    EXPECT_EQ(AutostartEntryPath(nullptr, "/home/u"), "/home/u/.config/autostart/vestrel.desktop");
}

struct EntryCase {
    const char* name;
    std::string program;
    std::string directory;
    std::string exec;  // the Exec line
    std::string path;  // the Path line
};

class EntryTextTest : public testing::TestWithParam<EntryCase> {};

// Whatever the paths hold, the entry keeps one line per key, one argument
// for the program and no field code.
TEST_P(EntryTextTest, QuotesAndEscapesThePaths) {
    const auto& c = GetParam();
    const std::string text = AutostartEntryText(c.program, c.directory);
    EXPECT_THAT(text, testing::StartsWith("[Desktop Entry]\nType=Application\n"));
    EXPECT_THAT(text, HasSubstr("\n" + c.exec + "\n"));
    EXPECT_THAT(text, HasSubstr("\n" + c.path + "\n"));
    // These entries always have nine newlines; a raw newline from a path would add one more, which
    // the LineBreaks row would catch.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 9) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Paths, EntryTextTest,
    testing::Values(EntryCase{"Plain", "/usr/bin/vestrel", "/home/u/.local/share/vestrel",
                              "Exec=\"/usr/bin/vestrel\" --start",
                              "Path=/home/u/.local/share/vestrel"},
                    EntryCase{"Blanks", "/opt/my apps/vestrel", "/home/u/my mail",
                              "Exec=\"/opt/my apps/vestrel\" --start", "Path=/home/u/my mail"},
                    EntryCase{"ShellCharacters", "/opt/a\"b`c$d/vestrel", "/d",
                              "Exec=\"/opt/a\\\\\"b\\\\`c\\\\$d/vestrel\" --start", "Path=/d"},
                    EntryCase{"Backslash", "/opt/a\\b/vestrel", "/d\\e",
                              "Exec=\"/opt/a\\\\\\\\b/vestrel\" --start", "Path=/d\\\\e"},
                    EntryCase{"FieldCode", "/opt/100%u/vestrel", "/d",
                              "Exec=\"/opt/100%%u/vestrel\" --start", "Path=/d"},
                    EntryCase{"LineBreaks", "/opt/a\nExec=evil/vestrel", "/d\nX=1",
                              "Exec=\"/opt/a\\nExec=evil/vestrel\" --start", "Path=/d\\nX=1"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

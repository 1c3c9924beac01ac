// Which arguments are answered before the window, and what the answers say.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/CommandLine.h"

namespace {

// name becomes the gtest parameter name through the generator below, so it must be unique and made
// only of letters, digits and underscores.
struct ArgumentsCase {
    const char* name;
    std::vector<const char*> arguments;
    cli::EarlyAnswer expected;
};

class EarlyAnswerTest : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(EarlyAnswerTest, AnswersTheFirstQuestionOnly) {
    const auto& row = GetParam();
    // Each case expects the answer to the first help or version word, or None when there is none.
    EXPECT_EQ(cli::AnswerBeforeWindow(row.arguments), row.expected);
}

using cli::EarlyAnswer;
INSTANTIATE_TEST_SUITE_P(
    Arguments, EarlyAnswerTest,
    ::testing::Values(
        ArgumentsCase{"none", {}, EarlyAnswer::None},
        ArgumentsCase{"start_alone", {"--start"}, EarlyAnswer::None},
        ArgumentsCase{"long_help", {"--help"}, EarlyAnswer::Help},
        ArgumentsCase{"short_help", {"-h"}, EarlyAnswer::Help},
        ArgumentsCase{"long_version", {"--version"}, EarlyAnswer::Version},
        ArgumentsCase{"short_version", {"-v"}, EarlyAnswer::Version},
        ArgumentsCase{"help_after_start", {"--start", "--help"}, EarlyAnswer::Help},
        // Qt's own options and their values come before ours.
        ArgumentsCase{"after_qt_options", {"-platform", "xcb", "--version"}, EarlyAnswer::Version},
        ArgumentsCase{"first_of_two_wins", {"--version", "--help"}, EarlyAnswer::Version},
        ArgumentsCase{"first_of_two_wins_other_order", {"-h", "-v"}, EarlyAnswer::Help},
        ArgumentsCase{"after_end_of_options", {"--", "--help"}, EarlyAnswer::None},
        // Only whole words: a value or a longer option that starts the same.
        ArgumentsCase{"prefix_of_an_option", {"--hel"}, EarlyAnswer::None},
        ArgumentsCase{"longer_option", {"--versions"}, EarlyAnswer::None},
        ArgumentsCase{"with_a_value", {"--help=all"}, EarlyAnswer::None},
        ArgumentsCase{"other_case", {"--HELP"}, EarlyAnswer::None},
        ArgumentsCase{"null_argument", {nullptr, "-v"}, EarlyAnswer::Version}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLineTextTest, VersionIsTheProgramsNameAndTheBuildsVersion) {
    // The text is the program's name, a space, the version macro from the build, and a newline.
    EXPECT_EQ(cli::VersionText(), std::string("vestrel ") + VESTREL_EXPECTED_VERSION + "\n");
}

TEST(CommandLineTextTest, HelpNamesEveryOptionAndFitsATerminal) {
    const std::string help = cli::HelpText();
    // Each option, with its short form where it has one, must appear as written.
    for (const char* option : {"--start", "-h, --help", "-v, --version"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
    ASSERT_FALSE(help.empty());
    // The help ends with a newline.
    EXPECT_EQ(help.back(), '\n');
    // Counted in columns: each letter of the Japanese name is three bytes
    // and two columns wide.
    std::size_t column = 0;
    std::size_t widest = 0;
    for (const char c : help) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\n') {
            column = 0;
        } else if ((byte & 0xC0) != 0x80) {
            column += byte >= 0xE0 ? 2 : 1;
            widest = std::max(widest, column);
        }
    }
    // The widest line must fit in 80 columns.
    EXPECT_LE(widest, 80U);
}

}  // namespace

/*
 * Tests the text that goes between DATA and the final dot. ComposeHeaderLines gives the header
 * lines in a fixed order (From, Subject, To, Date, X-Priority, X-Mailer), and FoldHeaderLine
 * breaks a long line with CRLF. SplitBodyLines cuts the body at any line break, and ComposeData
 * joins headers and dot-stuffed body with CRLF. Header tests fix the time zone and the clock so
 * the Date header is exact.
 */
#include "mail/SmtpMessage.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace mail {
namespace {

class ComposedHeaders : public ::testing::Test {
protected:
    // tzset after setenv makes the time functions read the new TZ within this already running
    // process.
    void SetUp() override {
        ::setenv("TZ", "JST-9", 1);
        ::tzset();
    }
    // 2024-03-05 00:15:00 UTC, a Tuesday: 09:15 in the test zone.
    static constexpr std::time_t kNow = 1709597700;
};

// A bare display name is quoted in To; the Date has no leading zero on the day and takes its
// offset from TZ.
TEST_F(ComposedHeaders, InOrderAndForm) {
    EXPECT_EQ(ComposeHeaderLines("=?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?=", "x@y.jp, Z <z@w.jp>",
                                 "me@example.jp", kNow),
              (std::vector<std::string>{
                  "From: me@example.jp", "Subject: =?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?=",
                  "To: x@y.jp, \"Z\" <z@w.jp>", "Date: Tue, 5 Mar 2024 09:15:00 +0900",
                  "X-Priority: 3", "X-Mailer: DremMailer 1.00.10"}));
}

// An empty subject and an empty sender drop the Subject and From lines, leaving four lines with To
// first.
TEST_F(ComposedHeaders, EmptyValuesAreLeftOut) {
    const auto lines = ComposeHeaderLines("", "x@y.jp", "", kNow);
    ASSERT_EQ(lines.size(), 4U);
    EXPECT_EQ(lines[0], "To: x@y.jp");
}

// A display name already quoted with escapes passes through as is, not quoted a second time.
TEST_F(ComposedHeaders, DisplayNameIsQuotedWithEscapes) {
    EXPECT_EQ(ComposeHeaderLines("", "x@y.jp", R"("a \"b\" \\" <me@x.jp>)", kNow)[0],
              R"(From: "a \"b\" \\" <me@x.jp>)");
}

TEST_F(ComposedHeaders, LineBreakInAValueCannotStartAHeaderLine) {
    const auto lines =
        ComposeHeaderLines("hi\r\nBcc: victim@x.jp", "x@y.jp\r\nBcc: v2@x.jp", "me@x.jp", kNow);
    // Each CR and LF becomes a space, hence the two spaces, so text after a break stays inside the
    // Subject value.
    EXPECT_EQ(lines[1], "Subject: hi  Bcc: victim@x.jp");
    for (const auto& line : lines) {
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
    }
}

class HeaderFoldingAt : public ::testing::TestWithParam<char> {};

// A tab between the words (a forwarded subject's own) stays a tab.
TEST_P(HeaderFoldingAt, LongLineFoldsAtBlanksOutsideQuotesAndUnfoldsToTheOriginal) {
    const char blank = GetParam();
    std::string words;
    for (int i = 0; i < 6; ++i) {
        words += (i ? std::string(1, blank) : "") + "=?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?=";
    }
    const std::string line = "Subject: " + words;
    // Six encoded words of 34 characters plus blanks make the line far past 78. The folder breaks
    // only before an existing blank, so each CRLF is followed by that blank, and deleting the
    // CRLFs restores the line.
    const std::string folded = FoldHeaderLine(line);
    std::string unfolded;
    std::size_t start = 0;
    for (std::size_t crlf = folded.find("\r\n"); crlf != std::string::npos;
         start = crlf + 2, crlf = folded.find("\r\n", start)) {
        const std::string piece = folded.substr(start, crlf - start);
        EXPECT_LE(piece.size(), 78U) << piece;
        EXPECT_EQ(folded[crlf + 2], blank);
        unfolded += piece;
    }
    EXPECT_LE(folded.size() - start, 78U);
    unfolded += folded.substr(start);
    EXPECT_EQ(unfolded, line);
    // Without at least one fold the loop would not run, and the checks above would pass on an
    // unfolded line.
    EXPECT_NE(folded.find("\r\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Blanks, HeaderFoldingAt, ::testing::Values(' ', '\t'),
                         [](const auto& info) {
                             return std::string(info.param == ' ' ? "Space" : "Tab");
                         });

// A forwarded subject keeps its tab; a NUL would cut the header short.
TEST_F(ComposedHeaders, ATabInTheSubjectStaysANulBecomesASpace) {
    using namespace std::string_literals;
    EXPECT_EQ(ComposeHeaderLines("Fw: Invoice\t2026-03", "x@y.jp", "me@x.jp", kNow)[1],
              "Subject: Fw: Invoice\t2026-03");
    // A NUL becomes a space, while the tab in the line above is kept.
    EXPECT_EQ(ComposeHeaderLines("Fw: a\0b"s, "x@y.jp", "me@x.jp", kNow)[1], "Subject: Fw: a b");
}

TEST(HeaderFolding, NoBreakInsideQuotes) {
    const std::string name(70, 'n');
    EXPECT_EQ(FoldHeaderLine("To: \"" + name + " x, y\" <a@b.jp>"),
              "To: \"" + name + " x, y\"\r\n <a@b.jp>");
}

TEST(HeaderFolding, CommaIsABreakPoint) {
    std::string list;
    for (int i = 0; i < 8; ++i) {
        list += (i ? "," : "") + std::string("user") + std::to_string(i) + "@example.jp";
    }
    // Each address is 16 characters. To: plus four addresses and their commas is 72, and the fifth
    // would reach 89, so the line breaks after the fourth comma and a space starts the next line.
    const std::string folded = FoldHeaderLine("To: " + list);
    EXPECT_EQ(folded.substr(0, folded.find("\r\n")),
              "To: user0@example.jp,user1@example.jp,user2@example.jp,user3@example.jp,");
    EXPECT_EQ(folded.substr(folded.find("\r\n") + 2, 6), " user4");
}

TEST(HeaderFolding, ShortLineAndUnbreakableLineStayAsTheyAre) {
    EXPECT_EQ(FoldHeaderLine("Subject: short"), "Subject: short");
    // The 100 x's hold no blank or comma, so the line stays longer than 78 rather than being cut.
    const std::string token(100, 'x');
    EXPECT_EQ(FoldHeaderLine("Subject: " + token), "Subject: " + token);
}

struct BodyCase {
    const char* name;
    std::string body;
    std::vector<std::string> lines;
};

class BodyLines : public ::testing::TestWithParam<BodyCase> {};

TEST_P(BodyLines, SplitAtCrLfOrCrLf) {
    EXPECT_EQ(SplitBodyLines(GetParam().body), GetParam().lines);
}

// CRLF, bare CR and bare LF each end a line, but LF followed by CR is two breaks; a break at the
// very end adds no empty line.
INSTANTIATE_TEST_SUITE_P(
    Smtp, BodyLines,
    ::testing::Values(BodyCase{"Empty", "", {}},
                      BodyCase{"BareCrAsTheSystemWritesIt", "a\rb\r\rc", {"a", "b", "", "c"}},
                      BodyCase{"MixedBreaks", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
                      BodyCase{"BreakAtTheEndAddsNoLine", "a\r", {"a"}},
                      BodyCase{"OnlyBreaks", "\r\n\r\n", {"", ""}},
                      BodyCase{"LfCrIsTwoBreaks", "a\n\rb", {"a", "", "b"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ComposedData, BodyLinesAreDotStuffedAndEndInCrLf) {
    // The body splits into ., ..x and y. Each leading dot is doubled while the dot ending y. is
    // not, an empty line separates headers from body, and no final dot is added.
    EXPECT_EQ(ComposeData({"Subject: s"}, ".\r..x\ry."), "Subject: s\r\n\r\n..\r\n...x\r\ny.\r\n");
}

}  // namespace
}  // namespace mail

/*
 * Tests for ParseMessage, which turns one raw message into a Message with a decoded subject and
 * sender, a date in local time, and either MIME parts or plain body lines. Each test builds the
 * raw text, often with an encoded word or a broken structure, parses it, and compares fields with
 * expected values. Expected texts written as UTF-8 literals pass through Sjis before the
 * comparison. Date tests derive from InJapanTime, so the zone is fixed before anything is parsed;
 * the other tests do not depend on it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "mail/Message.h"
#include "tests/mail/test_support.h"

namespace mail {
namespace {

using test::Sjis;

// Dates are checked in a fixed zone nine hours east of UTC, like Japan.
class InJapanTime : public ::testing::Test {
protected:
    // Sets the zone before each date test; tzset makes the change take effect for local-time
    // conversion in this process.
    void SetUp() override {
        ::setenv("TZ", "JST-9", 1);
        ::tzset();
    }
};

// ---- Subject and sender ----

TEST(ParsedSubject, FoldedEncodedWordsKeepOneSpaceBetweenDecodedHalves) {
    // The fold between the two encoded words becomes one space and the two trailing blanks are
    // dropped, so the result is the first decoded half, one space, then the second.
    const Message m = ParseMessage(
        "Subject: =?ISO-2022-JP?B?GyRCJUYbKEI=?=\r\n"
        "   =?ISO-2022-JP?B?GyRCJTklSBsoQg==?=  \r\n\r\n");
    EXPECT_EQ(m.subject, Sjis("テ スト"));
}

TEST(ParsedSubject, LineBreaksCarriedByEncodedWordsBecomeSpaces) {
    // Each decoded CR and LF becomes its own space, so "a=0D=0Ab" gives a, two spaces, b, and the
    // decoded "Bcc: x" stays text inside the name instead of starting a header line.
    const Message m = ParseMessage(
        "Subject: =?UTF-8?Q?a=0D=0Ab?=\r\n"
        "From: =?UTF-8?Q?Evil=0D=0ABcc=3A_x?= <e@x>\r\n\r\n");
    EXPECT_EQ(m.subject, "a  b");
    EXPECT_EQ(m.fromName, "Evil  Bcc: x");
    EXPECT_EQ(m.SenderText(), "\"Evil  Bcc: x\" <e@x>");
}

// A tab or another control byte is the subject's own, wherever it comes
// from; a fold (the line break and the blanks after it) becomes one space,
// a NUL a space.
struct SubjectCase {
    // Suffix of the generated test name.
    const char* name;
    std::string header;   // the Subject field as it stands in the message
    std::string subject;  // the parsed subject
};

class ParsedSubjectBytes : public ::testing::TestWithParam<SubjectCase> {};

TEST_P(ParsedSubjectBytes, AreTheSubjectsOwn) {
    // The blank line ends the header block, leaving an empty body.
    EXPECT_EQ(ParseMessage(GetParam().header + "\r\n\r\n").subject, GetParam().subject);
}

// Worked cases of the rule above: a raw or encoded tab stays, \x01 and \x1F stay, the CRLF plus
// two tabs of a fold become one space, and =00 becomes a space.
INSTANTIATE_TEST_SUITE_P(
    Subject, ParsedSubjectBytes,
    ::testing::Values(
        SubjectCase{"RawTabInTheLine", "Subject: Invoice\t2026-03", "Invoice\t2026-03"},
        SubjectCase{"TabInAQEncodedWord",
                    "Subject: =?UTF-8?Q?Invoice=092026-03?=", "Invoice\t2026-03"},
        SubjectCase{"TabInABEncodedWord", "Subject: =?UTF-8?B?44OGCeOCuQ==?=", Sjis("テ\tス")},
        SubjectCase{"FoldBecomesOneSpace", "Subject: long\r\n\t\tsubject", "long subject"},
        SubjectCase{"OtherControlBytesStay", "Subject: =?UTF-8?Q?a=01b=1Fc?=",
                    "a\x01"
                    "b\x1F"
                    "c"},
        SubjectCase{"NulBecomesASpace", "Subject: =?UTF-8?Q?a=00b?=", "a b"}),
    [](const auto& info) { return std::string(info.param.name); });

// One From value and the SenderText it must give; `text` goes through Sjis before comparing.
struct SenderCase {
    const char* name;
    std::string from;  // header value
    std::string text;  // SenderText(), UTF-8
};

class SenderText : public ::testing::TestWithParam<SenderCase> {};

TEST_P(SenderText, FollowsTheQuotingRule) {
    // The From line is the only header, so SenderText depends on nothing else.
    const Message m = ParseMessage("From: " + GetParam().from + "\r\n\r\n");
    EXPECT_EQ(m.SenderText(), Sjis(GetParam().text));
}

// A name made only of atext characters and spaces stays unquoted; a dot, a decoded encoded word, a
// tab or a quote forces quotes, and inside them quotes and backslashes are escaped. A comment
// after a bare address becomes the name, only the first mailbox of a list is used, and an empty
// value gives empty text.
INSTANTIATE_TEST_SUITE_P(
    From, SenderText,
    ::testing::Values(
        SenderCase{"BareAddress", "taro@example.jp", "taro@example.jp"},
        SenderCase{"AngleAddressOnly", "<taro@example.jp>", "taro@example.jp"},
        SenderCase{"PlainNameUnquoted", "Taro Yamada <t@x.jp>", "Taro Yamada <t@x.jp>"},
        SenderCase{"AtextSpecialsUnquoted", "a!#$%&'*+-/=?_`{}|~ <t@x.jp>",
                   "a!#$%&'*+-/=?_`{}|~ <t@x.jp>"},
        SenderCase{"DotNeedsQuotes", "J. Public <p@x.jp>", "\"J. Public\" <p@x.jp>"},
        SenderCase{"CommaInQuotesKept", "\"Yamada, Taro\" <t@x.jp>", "\"Yamada, Taro\" <t@x.jp>"},
        SenderCase{"QuotesAndBackslashesEscaped", R"("a \"b\" \\ c" <t@x.jp>)",
                   R"("a \"b\" \\ c" <t@x.jp>)"},
        SenderCase{"JapaneseNameAlwaysQuoted", "=?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?= <t@x.jp>",
                   "\"テスト\" <t@x.jp>"},
        SenderCase{"EncodedWordInsideQuotes", "\"=?UTF-8?B?44OG44K544OI?=\" <t@x.jp>",
                   "\"テスト\" <t@x.jp>"},
        // 0x5C as the second byte of ソ is no backslash: no escape.
        SenderCase{"TrailByte5CNotEscaped", "=?UTF-8?B?44K9?= <t@x.jp>", "\"ソ\" <t@x.jp>"},
        SenderCase{"NameThatIsTheAddressInCapitals", "TARO@EXAMPLE.JP <taro@example.jp>",
                   "taro@example.jp"},
        SenderCase{"NameThatIsTheAddressAsWrittenIsShown", "taro@example.jp <taro@example.jp>",
                   "\"taro@example.jp\" <taro@example.jp>"},
        SenderCase{"CommentAsName", "t@x.jp (Taro)", "Taro <t@x.jp>"},
        SenderCase{"TabInTheNameIsKept", "=?UTF-8?Q?Taro=09Yamada?= <t@x.jp>",
                   "\"Taro\tYamada\" <t@x.jp>"},
        SenderCase{"FirstOfAList", "a@x.jp, B <b@x.jp>", "a@x.jp"}, SenderCase{"Absent", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The address is the last angle-addr outside quotes and comments: what a
// display name holds, an address or markup among it, is text of the name,
// and the address mail goes to is the one shown.
INSTANTIATE_TEST_SUITE_P(
    FromWithSpecials, SenderText,
    ::testing::Values(
        SenderCase{"AngleAddrInQuotesIsText",
                   R"~("Boss <ceo@example.jp>" <attacker@evil.example>)~",
                   R"~("Boss <ceo@example.jp>" <attacker@evil.example>)~"},
        SenderCase{"MarkupInQuotesIsText", R"~("<b>Boss</b> & <i>Co</i>" <boss@example.org>)~",
                   R"~("<b>Boss</b> & <i>Co</i>" <boss@example.org>)~"},
        SenderCase{"QuotedPairsAroundAnAngleAddr", R"~("a \"<x@y.jp>\" b" <t@x.jp>)~",
                   R"~("a \"<x@y.jp>\" b" <t@x.jp>)~"},
        SenderCase{"EscapedBackslashEndsTheName", R"~("a\\" <t@x.jp>)~", R"~("a\\" <t@x.jp>)~"},
        SenderCase{"AngleAddrInACommentIsText", "Boss (<ceo@example.jp>) <attacker@evil.example>",
                   R"~("Boss (<ceo@example.jp>)" <attacker@evil.example>)~"},
        SenderCase{"EscapedParenStaysInTheComment", R"~(t@x.jp (Taro \) <ceo@example.jp>))~",
                   R"~("Taro ) <ceo@example.jp>" <t@x.jp>)~"},
        SenderCase{"EncodedWordInQuotesHoldingAnAngleAddr",
                   R"~("=?UTF-8?Q?Boss_<ceo@example.jp>?=" <attacker@evil.example>)~",
                   R"~("Boss <ceo@example.jp>" <attacker@evil.example>)~"},
        SenderCase{"GroupNameIsDropped",
                   R"~(Team: "Boss <ceo@example.jp>" <attacker@evil.example>, b@x.jp;)~",
                   R"~("Boss <ceo@example.jp>" <attacker@evil.example>)~"},
        SenderCase{"ColonInQuotesIsNoGroup", R"~("Re: Boss" <b@x.jp>)~",
                   R"~("Re: Boss" <b@x.jp>)~"},
        SenderCase{"LastAngleAddrIsTheAddress",
                   R"~("CEO" <ceo@example.jp> <attacker@evil.example>)~",
                   R"~("CEO <ceo@example.jp>" <attacker@evil.example>)~"},
        SenderCase{"ANameAloneBeforeTheAddressHidesNothing",
                   R"~("Boss <ceo@example.jp>", <attacker@evil.example>)~",
                   "attacker@evil.example"},
        SenderCase{"ALocalUserAloneIsTheSender", "root", "root"},
        SenderCase{"MissingAngleAddrShowsTheText", R"~("Boss <ceo@example.jp>")~",
                   R"~("Boss <ceo@example.jp>")~"},
        SenderCase{"UnclosedQuote", R"~("Boss <ceo@example.jp> <attacker@evil.example>)~",
                   R"~("Boss <ceo@example.jp>" <attacker@evil.example>)~"},
        SenderCase{"UnclosedComment", "Boss (team <boss@example.org>",
                   R"~("Boss (team" <boss@example.org>)~"},
        SenderCase{"UnclosedAngle", "Boss <boss@example.org", "Boss <boss@example.org>"},
        SenderCase{"StrayClosingBracket", "Boss> <boss@example.org>",
                   R"~("Boss>" <boss@example.org>)~"},
        SenderCase{"QuotedLocalPartWithABracket", R"~(Boss <"a>b"@example.org>)~",
                   R"~(Boss <"a>b"@example.org>)~"}),
    [](const auto& info) { return std::string(info.param.name); });

// Raw 8-bit bytes in quotes: a Shift_JIS character whose second byte is 0x5C
// is no backslash, and a byte of UTF-8 text before the closing quote does not
// take the quote for its second half.
TEST(SenderTextBytes, RawNamesInQuotesEndAtTheirQuote) {
    // Each row pairs a raw From value with the expected SenderText; these bytes are compared as
    // they are, without Sjis.
    const std::pair<std::string, std::string> rows[] = {
        {"\"\x83\x5C\" <t@x.jp>", "\"\x83\x5C\" <t@x.jp>"},
        {"\"\xE3\x81\x82\" <t@x.jp>", "\"\xE3\x81\x82\" <t@x.jp>"},
        {"\"\xE3\x81\x82\" (\xE3\x81\x82) <t@x.jp>", "\"\xE3\x81\x82 (\xE3\x81\x82)\" <t@x.jp>"},
    };
    // The raw From value is streamed after the failure so a failing row is named.
    for (const auto& [from, text] : rows) {
        EXPECT_EQ(ParseMessage("From: " + from + "\r\n\r\n").SenderText(), text) << from;
    }
}

// However a long From header nests or fails to close, reading it takes time
// in proportion to its length, and the angle-addr at its end is the address.
TEST(SenderTextBytes, VeryLongFromHeadersGiveTheAddressAtTheirEnd) {
    // 200,000 bytes, long enough that a reader doing work proportional to the square of the length
    // would stall the test.
    constexpr std::size_t kLength = 200'000;
    // An opening quote followed by 100,000 backslash-quote pairs, so the quote never closes.
    std::string escapedQuotes = "\"";
    std::string quotedAddresses = "\"";
    for (std::size_t i = 0; i < kLength / 2; ++i) {
        escapedQuotes += "\\\"";
    }
    // Repeats an angle-addr and an open comment inside quotes until the text reaches kLength, then
    // closes the quote.
    while (quotedAddresses.size() < kLength) {
        quotedAddresses += "<ceo@example.jp> (";
    }
    quotedAddresses += "\"";
    // Unclosed comments, an odd number of quotes, escaped quotes, open angle brackets, balanced
    // parentheses, plain letters, and quoted addresses; each goes before the same real angle-addr.
    const std::string rows[] = {
        std::string(kLength, '('),
        std::string(kLength + 1, '"'),
        escapedQuotes,
        std::string(kLength, '<'),
        std::string(kLength / 2, '(') + std::string(kLength / 2, ')'),
        std::string(kLength, 'a'),
        quotedAddresses,
    };
    for (const std::string& name : rows) {
        const Message m = ParseMessage("From: " + name + " <real@example.org>\r\n\r\n");
        // Only the first eight bytes are printed, enough to tell the rows apart.
        EXPECT_EQ(m.fromAddress, "real@example.org") << name.substr(0, 8);
        const std::string text = m.SenderText();
        // Whether the long text is kept as a name or dropped, the address shown must be the real
        // one.
        EXPECT_TRUE(text == "real@example.org" || text.ends_with(" <real@example.org>"))
            << name.substr(0, 8);
    }
}

// ---- Date ----

struct DateCase {
    const char* name;
    std::string date;
    // Fourteen digits as Stamp() returns them.
    std::string stamp;  // local time, nine hours east of UTC
};

// Takes the fixed zone from InJapanTime and the cases from the parameter.
class DateHeader : public InJapanTime, public ::testing::WithParamInterface<DateCase> {};

TEST_P(DateHeader, ConvertsToLocalTime) {
    EXPECT_EQ(ParseMessage("Date: " + GetParam().date + "\r\n\r\n").date.Stamp(), GetParam().stamp);
}

// Each stamp is UTC plus nine hours: 19:15 -0500 is 00:15 UTC, shown as 09:15; 04:45 +0530 is
// 23:15 UTC the day before, shown as 08:15. A two-digit 99 is taken in the previous century, so
// 15:00 UTC becomes midnight of the next year. Missing or invalid dates, including hour 24 and day
// 32, all give the same fallback stamp.
INSTANTIATE_TEST_SUITE_P(
    Rfc5322, DateHeader,
    ::testing::Values(
        DateCase{"SameZone", "Tue, 5 Mar 2024 09:15:00 +0900", "20240305091500"},
        DateCase{"Utc", "Tue, 05 Mar 2024 00:15:00 +0000", "20240305091500"},
        DateCase{"NegativeOffsetCrossesMidnight", "Mon, 4 Mar 2024 19:15:00 -0500",
                 "20240305091500"},
        DateCase{"HalfHourOffset", "5 Mar 2024 04:45:00 +0530", "20240305081500"},
        DateCase{"NamedGmt", "Tue, 5 Mar 2024 00:15:00 GMT", "20240305091500"},
        DateCase{"NamedEst", "Mon, 4 Mar 2024 19:15:00 EST", "20240305091500"},
        DateCase{"NamedPdt", "Mon, 4 Mar 2024 17:15:00 PDT", "20240305091500"},
        DateCase{"CommentAfterZone", "Tue, 5 Mar 2024 09:15:00 +0900 (JST)", "20240305091500"},
        DateCase{"NoSeconds", "5 Mar 2024 00:15 +0000", "20240305091500"},
        DateCase{"TwoDigitYear", "5 Mar 24 00:15:00 +0000", "20240305091500"},
        DateCase{"TwoDigitYearLastCentury", "31 Dec 99 15:00:00 +0000", "20000101000000"},
        DateCase{"LeapDay", "29 Feb 2024 15:00:00 +0000", "20240301000000"},
        DateCase{"Missing", "", "18991230000000"},
        DateCase{"Garbage", "yesterday", "18991230000000"},
        DateCase{"BadMonth", "5 Foo 2024 09:15:00 +0900", "18991230000000"},
        DateCase{"BadHour", "5 Mar 2024 24:15:00 +0900", "18991230000000"},
        DateCase{"BadDay", "32 Mar 2024 09:15:00 +0900", "18991230000000"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Parts and body ----

TEST(MessageParts, MultipartAlternativeGivesOneTextPartEachWithItsCharset) {
    // The preamble and epilogue are not parts, the quotes around a charset are dropped, and the
    // base64 body of the second part is decoded.
    const Message m = ParseMessage(
        "Content-Type: multipart/alternative; boundary=\"b1\"\r\n\r\n"
        "preamble\r\n--b1\r\nContent-Type: text/plain; charset=ISO-2022-JP\r\n\r\n"
        "plain\r\n--b1\r\nContent-Type: text/html; charset=\"UTF-8\"\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\nPGI+aHRtbDwvYj4=\r\n--b1--\r\nepilogue\r\n");
    ASSERT_EQ(m.parts.size(), 2U);
    EXPECT_EQ(m.parts[0].contentType, "text/plain");
    EXPECT_EQ(m.parts[0].charset, "ISO-2022-JP");
    EXPECT_EQ(m.parts[0].content, "plain");
    EXPECT_EQ(m.parts[1].contentType, "text/html");
    EXPECT_EQ(m.parts[1].charset, "UTF-8");
    EXPECT_EQ(m.parts[1].content, "<b>html</b>");
    EXPECT_TRUE(m.parts[0].isText && m.parts[1].isText);
    // When a message has parts, bodyLines stays empty.
    EXPECT_TRUE(m.bodyLines.empty());
}

TEST(MessageParts, NestedMultipartsAreWalkedDepthFirst) {
    // The inner multipart contributes its two parts before the outer part that follows it.
    const Message m = ParseMessage(
        "Content-Type: multipart/mixed; boundary=outer\r\n\r\n"
        "--outer\r\nContent-Type: multipart/alternative; boundary=inner\r\n\r\n"
        "--inner\r\n\r\none\r\n--inner\r\n\r\ntwo\r\n--inner--\r\n"
        "--outer\r\n\r\nthree\r\n--outer--\r\n");
    ASSERT_EQ(m.parts.size(), 3U);
    EXPECT_EQ(m.parts[0].content, "one");
    EXPECT_EQ(m.parts[1].content, "two");
    EXPECT_EQ(m.parts[2].content, "three");
    // A part without a Content-Type is typed text/plain.
    EXPECT_EQ(m.parts[2].contentType, "text/plain");  // no Content-Type: plain text
}

struct TextPartCase {
    const char* name;
    std::string headers;
    bool isText;
};

class TextPartRule : public ::testing::TestWithParam<TextPartCase> {};

TEST_P(TextPartRule, AttachmentOrNameParameterMakesANonTextPart) {
    // Wraps the case's headers as the only part of a multipart/mixed message with body "x".
    const Message m = ParseMessage("Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n" +
                                   GetParam().headers + "\r\n\r\nx\r\n--b--\r\n");
    ASSERT_EQ(m.parts.size(), 1U);
    EXPECT_EQ(m.parts[0].isText, GetParam().isText);
}

// A Content-Disposition of attachment in any letter case, or a name or name* parameter on
// Content-Type, makes the part non-text; a filename on an inline disposition does not.
INSTANTIATE_TEST_SUITE_P(
    Parts, TextPartRule,
    ::testing::Values(
        TextPartCase{"PlainText", "Content-Type: text/plain", true},
        TextPartCase{"InlineHtml", "Content-Type: text/html\r\nContent-Disposition: inline", true},
        TextPartCase{"AttachmentDisposition",
                     "Content-Type: text/plain\r\nContent-Disposition: attachment; filename=a.txt",
                     false},
        TextPartCase{"AttachmentInCapitals",
                     "Content-Type: text/plain\r\nContent-Disposition: ATTACHMENT", false},
        TextPartCase{"NameParameter", "Content-Type: image/gif; name=\"a.gif\"", false},
        TextPartCase{"Rfc2231NameParameter", "Content-Type: text/plain; name*=UTF-8''a.txt", false},
        TextPartCase{"FilenameOnlyIsStillText",
                     "Content-Type: text/plain\r\nContent-Disposition: inline; filename=a.txt",
                     true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MessageParts, SinglePartIsAPartOnlyWhenBase64OrQuotedPrintable) {
    const Message base64 = ParseMessage(
        "Content-Type: text/plain; charset=ISO-2022-JP\r\nContent-Transfer-Encoding: Base64\r\n"
        "\r\nGyRCJUYlOSVIGyhC\r\n");
    ASSERT_EQ(base64.parts.size(), 1U);
    EXPECT_EQ(base64.parts[0].content, "\x1B$B%F%9%H\x1B(B");
    EXPECT_EQ(base64.parts[0].charset, "ISO-2022-JP");
    EXPECT_TRUE(base64.bodyLines.empty());

    const Message qp =
        ParseMessage("Content-Transfer-Encoding: quoted-printable\r\n\r\na=3Db=\r\nc =E3=81\r\n");
    ASSERT_EQ(qp.parts.size(), 1U);
    EXPECT_EQ(qp.parts[0].content, "a=bc \xE3\x81\r\n");

    // Without a transfer encoding the body is split into lines at CRLF or bare LF, "..a" keeps
    // both dots, and a last line without an end is kept.
    const Message plain =
        ParseMessage("Content-Type: text/plain; charset=\"EUC-JP\"\r\n\r\n..a\r\n\r\nb\nlast");
    EXPECT_TRUE(plain.parts.empty());
    EXPECT_EQ(plain.bodyCharset, "EUC-JP");
    EXPECT_EQ(plain.bodyLines, (std::vector<std::string>{"..a", "", "b", "last"}));
}

TEST(MalformedMessage, MissingFinalBoundaryEndsTheLastPartAtTheEnd) {
    const Message m = ParseMessage(
        "Content-Type: multipart/mixed; "
        "boundary=b\r\n\r\n--b\r\n\r\none\r\n--b\r\n\r\ntwo\r\n");
    ASSERT_EQ(m.parts.size(), 2U);
    EXPECT_EQ(m.parts[1].content, "two\r\n");
}

TEST(MalformedMessage, MultipartWithoutBoundaryIsReadAsPlainBody) {
    // Without a boundary parameter there is nothing to split on, so the body is read as plain
    // lines.
    const Message m = ParseMessage("Content-Type: multipart/mixed\r\n\r\nline\r\n");
    EXPECT_TRUE(m.parts.empty());
    EXPECT_EQ(m.bodyLines, std::vector<std::string>{"line"});
}

TEST(MalformedMessage, BadBase64SkipsWhatIsNotBase64) {
    const Message m =
        ParseMessage("Content-Transfer-Encoding: base64\r\n\r\nYW*J!j\r\nZGVm==garbage\r\n");
    ASSERT_EQ(m.parts.size(), 1U);
    EXPECT_EQ(m.parts[0].content, "abcdef");
}

TEST(MalformedMessage, HeaderLineWithoutColonIsSkipped) {
    const Message m = ParseMessage(
        "From sender Tue Mar  5 09:15:00 2024\r\nno colon here\r\nSubject: "
        "kept\r\n\r\nbody\r\n");
    EXPECT_EQ(m.subject, "kept");
    EXPECT_EQ(m.bodyLines, std::vector<std::string>{"body"});
}

// A NUL in a header text would cut the line files its key and log line go
// to; in the body it is only text to search.
TEST(MalformedMessage, NulBytesLeaveTheHeaderTextsButStayInTheBody) {
    using namespace std::string_literals;
    // The s suffix keeps the NUL bytes, which a plain char literal would end at.
    const std::string raw = "Subject: a\0b\r\n\r\nx\0y\r\n"s;
    const Message m = ParseMessage(raw);
    EXPECT_EQ(m.subject, "a b");
    // Built with an explicit length of 3 so the NUL stays in the expected line.
    EXPECT_EQ(m.bodyLines, std::vector<std::string>{std::string("x\0y", 3)});
}

TEST(MalformedMessage, TenThousandNestedPartsParseWithinTheDepthCap) {
    // Each level adds a multipart header with its own boundary and the first delimiter for it, and
    // none is ever closed.
    std::string raw = "Subject: deep\r\n";
    for (int i = 0; i < 10'000; ++i) {
        raw += "Content-Type: multipart/mixed; boundary=b" + std::to_string(i) + "\r\n\r\n--b" +
               std::to_string(i) + "\r\n";
    }
    // The blank line ends the innermost part's header, so "innermost" is its body.
    raw += "\r\ninnermost\r\n";
    const Message m = ParseMessage(raw);
    EXPECT_EQ(m.subject, "deep");
    // Parsing stops nesting at the depth cap, so everything below it is one part whose content
    // still contains the text.
    ASSERT_EQ(m.parts.size(), 1U);  // the multiparts below the cap stay one part
    EXPECT_NE(m.parts[0].content.find("innermost"), std::string::npos);
}

TEST(MalformedMessage, EmptyInputIsTheEmptyMessage) {
    // With no input every field keeps its default, and the date gives the same fallback stamp as
    // an unreadable Date.
    const Message m = ParseMessage("");
    EXPECT_EQ(m.subject, "");
    EXPECT_EQ(m.SenderText(), "");
    EXPECT_EQ(m.date.Stamp(), "18991230000000");
    EXPECT_TRUE(m.parts.empty() && m.bodyLines.empty());
}

}  // namespace
}  // namespace mail

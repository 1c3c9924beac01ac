// What the IMAP client writes: strings that cannot break out of a command,
// folder names in modified UTF-7, UID sets; and the capability list it reads.
#include "mail/ImapSyntax.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "mail/ImapCapabilities.h"
#include "mail/ImapClient.h"

namespace mail {
namespace {

struct StringCase {
    const char* name;
    std::string value;
    std::string text;  // ImapCommand::Text() of "LOGIN" + value
    // Whether the value went out as a literal piece rather than inside the quoted text.
    bool literal;
};

class ImapStringTest : public ::testing::TestWithParam<StringCase> {};

// Text() shows a literal only as its {n} count, so Pieces() is checked too. A literal gives
// exactly two pieces, the command word with its space and then the unchanged bytes. Example: x, CR
// LF and V9 DELETE INBOX count 1+2+15 = 18.
TEST_P(ImapStringTest, QuotesOrSendsALiteral) {
    const ImapCommand command = ImapCommand("LOGIN").AddString(GetParam().value);
    EXPECT_EQ(command.Text(), GetParam().text);
    const bool literal = command.Pieces().size() == 2 && command.Pieces()[1].literal;
    EXPECT_EQ(literal, GetParam().literal);
    if (literal) {
        EXPECT_EQ(command.Pieces()[1].bytes, GetParam().value) << "a literal goes as it is";
    }
}

// Quotes and backslashes are escaped inside quotes, and spaces or parentheses stay inert there.
// Line ends, 8-bit bytes, control bytes such as a tab, and a 1025-byte value all go as literals.
INSTANTIATE_TEST_SUITE_P(
    Values, ImapStringTest,
    ::testing::Values(
        StringCase{"Plain", "joe", "LOGIN \"joe\"", false},
        StringCase{"Empty", "", "LOGIN \"\"", false},
        StringCase{"QuoteAndBackslashEscaped", "a\"b\\c", "LOGIN \"a\\\"b\\\\c\"", false},
        StringCase{"SpacesAndParenthesesStayInside", "x) LOGOUT (", "LOGIN \"x) LOGOUT (\"", false},
        // A line end would end the command and start another one: "a001
        // LOGIN joe x\r\na002 DELETE INBOX". Only a literal carries it.
        StringCase{"LineEndsGoAsLiteral", "x\r\nV9 DELETE INBOX", "LOGIN {18}", true},
        StringCase{"EightBitGoesAsLiteral", "\xe7\xa7\x98\xe5\xaf\x86", "LOGIN {6}", true},
        StringCase{"ControlByteGoesAsLiteral", "a\tb", "LOGIN {3}", true},
        StringCase{"LongGoesAsLiteral", std::string(1025, 'a'), "LOGIN {1025}", true}),
    [](const auto& info) { return std::string(info.param.name); });

// Pieces follow command order. The 8-bit byte becomes the lone literal after LOGIN, and text added
// after a literal (the quoted pw and X) joins one trailing text piece.
TEST(ImapCommand, TextAndLiteralsInTurn) {
    const ImapCommand command = ImapCommand("LOGIN").AddString("\xff").AddString("pw").Add(" X");
    ASSERT_EQ(command.Pieces().size(), 3U);
    EXPECT_EQ(command.Pieces()[0].bytes, "LOGIN ");
    EXPECT_EQ(command.Pieces()[2].bytes, " \"pw\" X");
    // The length 3 is needed: a string built from a plain char pointer would end at the NUL.
    EXPECT_TRUE(HoldsNul(std::string("a\0b", 3)));
    EXPECT_FALSE(HoldsNul("ab"));
}

struct NameCase {
    const char* name;
    std::string utf8;
    std::string wire;
};

class MailboxNameTest : public ::testing::TestWithParam<NameCase> {};

// Each case checks both directions, so encoding and decoding must be exact inverses for these
// names.
TEST_P(MailboxNameTest, EncodesAndDecodes) {
    EXPECT_EQ(EncodeMailboxName(GetParam().utf8), GetParam().wire);
    EXPECT_EQ(DecodeMailboxName(GetParam().wire), GetParam().utf8);
}

// An ampersand is escaped as &-. Non-ASCII text, characters outside the basic plane and control
// bytes go into &...- runs, while plain ASCII, spaces and slashes pass unchanged.
INSTANTIATE_TEST_SUITE_P(
    Names, MailboxNameTest,
    ::testing::Values(NameCase{"Ascii", "INBOX/Sent Items", "INBOX/Sent Items"},
                      NameCase{"Ampersand", "R&D", "R&-D"},
                      // RFC 3501 5.1.3's example.
                      NameCase{"Rfc3501Example",
                               "~peter/mail/\xe5\x8f\xb0\xe5\x8c\x97/\xe6\x97\xa5\xe6\x9c\xac"
                               "\xe8\xaa\x9e",
                               "~peter/mail/&U,BTFw-/&ZeVnLIqe-"},
                      NameCase{"Japanese", "\xe3\x82\xb4\xe3\x83\x9f\xe7\xae\xb1",
                               "&MLQw33ux-"},  // ゴミ箱
                      NameCase{"OutsideTheBasicPlane", "\xf0\x9f\x93\xa7", "&2D3c5w-"},
                      NameCase{"ControlCharacter", "a\tb", "a&AAk-b"}),
    [](const auto& info) { return std::string(info.param.name); });

// Encoding refuses input that is not well-formed UTF-8: Shift_JIS bytes, an encoded surrogate and
// an overlong form. Decoding refuses a run with no closing dash, raw 8-bit bytes and the other
// malformed runs listed.
TEST(MailboxName, RefusesWhatIsNotTheEncoding) {
    EXPECT_EQ(EncodeMailboxName("\x83\x53\x83\x7e"), std::nullopt) << "Shift_JIS is no UTF-8";
    EXPECT_EQ(EncodeMailboxName("\xed\xa0\x80"), std::nullopt) << "a surrogate";
    EXPECT_EQ(EncodeMailboxName("\xc0\xaf"), std::nullopt) << "an overlong slash";
    for (const char* name : {"&U,BTFw", "&AGE-", "&U,BTF-", "&*-", "a\xe3\x81\x82", "&2D0-"}) {
        EXPECT_EQ(DecodeMailboxName(name), std::nullopt) << name;
    }
}

// Consecutive UIDs collapse to a:b and single ones stay alone. The largest 32-bit UID prints in
// full, and an empty set gives an empty string.
TEST(UidSet, RunsBecomeRanges) {
    EXPECT_EQ(UidSetText({}), "");
    EXPECT_EQ(UidSetText({7}), "7");
    EXPECT_EQ(UidSetText({1, 2, 3, 5, 7, 8, 4294967295U}), "1:3,5,7:8,4294967295");
}

// The parsed set comes back sorted with duplicates removed, and a range may run backwards. *, 0,
// empty parts, doubled colons, signs and values past 4294967295 are refused. The cap counts UIDs
// across all ranges before any range is expanded: 1:60,61:101 is 60+41 = 101, over 100.
TEST(UidSet, ParsesWhatAServerGives) {
    using Uids = std::vector<std::uint32_t>;
    EXPECT_EQ(ParseUidSet("3:5,9", 100), (Uids{3, 4, 5, 9}));
    EXPECT_EQ(ParseUidSet("9,5:3,4", 100), (Uids{3, 4, 5, 9}));
    EXPECT_EQ(ParseUidSet("4294967294:4294967295", 100), (Uids{4294967294U, 4294967295U}));
    EXPECT_EQ(ParseUidSet("", 100), Uids{});
    for (const char* bad : {"1:*", "0", "1,", ",1", "a", "1::2", "4294967296", "+1", "1:"}) {
        EXPECT_EQ(ParseUidSet(bad, 100), std::nullopt) << bad;
    }
    EXPECT_EQ(ParseUidSet("1:100", 100)->size(), 100U);
    EXPECT_EQ(ParseUidSet("1:101", 100), std::nullopt) << "more than the cap";
    EXPECT_EQ(ParseUidSet("1:4294967295", 1000), std::nullopt) << "never expanded";
    EXPECT_EQ(ParseUidSet("1:60,61:101", 100), std::nullopt) << "the cap counts every range";
}

// Has ignores case. AuthMechanisms lists the AUTH= names uppercased, in order, and skips the empty
// one.
TEST(ImapCapabilities, NamesInAnyCaseAndTheSaslList) {
    const auto caps = ImapCapabilities::FromWords("IMAP4rev1 idle AUTH=PLAIN auth=xoauth2 AUTH=");
    EXPECT_TRUE(caps.Has("IDLE"));
    EXPECT_TRUE(caps.Has("Idle"));
    EXPECT_FALSE(caps.Has("MOVE"));
    EXPECT_EQ(caps.AuthMechanisms(), (std::vector<std::string>{"PLAIN", "XOAUTH2"}));
}

// IMAP4rev2 implies the extensions it absorbed, but not LOGINDISABLED or STARTTLS, which only the
// server's own words can state. IMAP4rev1 alone implies none of them.
TEST(ImapCapabilities, Rev2HasTheExtensionsItFoldedIn) {
    const auto caps = ImapCapabilities::FromWords("IMAP4rev2 AUTH=PLAIN");
    for (const char* name : {"IDLE", "MOVE", "UIDPLUS", "SASL-IR", "SPECIAL-USE", "ESEARCH"}) {
        EXPECT_TRUE(caps.Has(name)) << name;
    }
    EXPECT_FALSE(caps.Has("LOGINDISABLED"));
    EXPECT_FALSE(caps.Has("STARTTLS"));
    EXPECT_FALSE(ImapCapabilities::FromWords("IMAP4rev1").Has("MOVE"));
}

}  // namespace
}  // namespace mail

namespace {

// Header fetches go in batches of at most 200 runs of consecutive UIDs.
TEST(ImapFetchBatch, CountsRunsOfConsecutiveUidsNotUids) {
    // BatchEnd returns the index one past a batch that starts at the given index. 1000 consecutive
    // UIDs form one run, so one batch. 500 odd UIDs are 500 runs, cut at 200 per batch. From index
    // 400 only 100 remain, so that batch ends at 500, and starting at the end returns the end.
    std::vector<std::uint32_t> consecutive(1000);
    std::iota(consecutive.begin(), consecutive.end(), 1U);
    EXPECT_EQ(mail::ImapClient::BatchEnd(consecutive, 0), 1000u) << "one run, one command";

    std::vector<std::uint32_t> scattered;
    for (std::uint32_t uid = 1; uid <= 1000; uid += 2) {
        scattered.push_back(uid);
    }
    EXPECT_EQ(mail::ImapClient::BatchEnd(scattered, 0), 200u);
    EXPECT_EQ(mail::ImapClient::BatchEnd(scattered, 400), 500u) << "the last batch is shorter";
    EXPECT_EQ(mail::ImapClient::BatchEnd(scattered, 500), 500u) << "nothing past the end";
}

}  // namespace

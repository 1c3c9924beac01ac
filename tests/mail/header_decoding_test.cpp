#include "mail/HeaderDecoding.h"

#include <gtest/gtest.h>

#include "tests/mail/test_support.h"

namespace mail {
namespace {

using test::Sjis;

struct WordCase {
    const char* name;
    std::string header;    // as written in the mail
    std::string expected;  // UTF-8; converted to Shift_JIS for the check
};

class EncodedWords : public ::testing::TestWithParam<WordCase> {};

TEST_P(EncodedWords, DecodeToShiftJisInPlace) {
    EXPECT_EQ(DecodeEncodedWords(GetParam().header), Sjis(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Rfc2047, EncodedWords,
    ::testing::Values(
        WordCase{"Iso2022JpBase64", "=?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?=", "テスト"},
        WordCase{"Iso2022JpQ", "=?iso-2022-jp?q?=1B$B%F%9%H=1B(B?=", "テスト"},
        WordCase{"Iso2022JpAsciiAfterEscBKept", "=?ISO-2022-JP?B?GyRCJUYbKEJhYg==?=", "テab"},
        WordCase{"Iso2022JpHalfWidthKana", "=?ISO-2022-JP?B?GyhJMRsoQg==?=", "ｱ"},
        WordCase{"Utf8", "=?UTF-8?B?44OG44K544OI?=", "テスト"},
        WordCase{"ShiftJisKeepsNecCharacters", "=?Shift_JIS?B?h0A=?=", "①"},
        WordCase{"EucJp", "=?EUC-JP?Q?=A5=C6=A5=B9=A5=C8?=", "テスト"},
        WordCase{"Latin1UnheldCharacterIsGeta", "=?ISO-8859-1?Q?caf=E9?=", "caf〓"},
        WordCase{"EmojiIsGeta", "=?UTF-8?B?8J+Tpw==?= Test", "〓 Test"},
        WordCase{"UnderscoreIsSpaceInQ", "=?US-ASCII?Q?a_b?=", "a b"},
        WordCase{"LanguageSuffixIgnored", "=?UTF-8*ja?Q?x?=", "x"},
        WordCase{"TextBetweenWordsUnchanged", "Re: =?UTF-8?Q?x?= and =?UTF-8?Q?y?=!",
                 "Re: x and y!"},
        WordCase{"SpaceBetweenWordsKept", "=?UTF-8?Q?x?= =?UTF-8?Q?y?=", "x y"},
        // ESC $ B %F | %9 split after "%": the pair is completed in the next word.
        WordCase{"JisPairSplitAcrossWords",
                 "=?ISO-2022-JP?Q?=1B$B%F%?= =?ISO-2022-JP?Q?9=1B(B?=", "テ ス"},
        WordCase{"JisStateNotCarriedOverText",
                 "=?ISO-2022-JP?Q?=1B$B%F?= x =?ISO-2022-JP?Q?%9?=", "テ x %9"},
        WordCase{"BadBase64StaysAsWritten", "=?UTF-8?B?***?=", "=?UTF-8?B?***?="},
        WordCase{"BadQStaysAsWritten", "=?UTF-8?Q?=ZZ?=", "=?UTF-8?Q?=ZZ?="},
        WordCase{"UnknownCharsetStaysAsWritten", "=?X-NOSUCH?Q?a?=", "=?X-NOSUCH?Q?a?="},
        WordCase{"UnknownEncodingStaysAsWritten", "=?UTF-8?X?a?=", "=?UTF-8?X?a?="},
        WordCase{"UnterminatedStaysAsWritten", "=?UTF-8?Q?abc", "=?UTF-8?Q?abc"},
        WordCase{"WordAfterBrokenOneStillDecoded", "=?= =?UTF-8?Q?ok?=", "=?= ok"},
        WordCase{"PlainText", "no words here", "no words here"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Iso2022Jp, PairsGoThroughThePairArithmeticAndEscapesAreDropped) {
    // ESC $ B 0x30 0x21 (亜) ESC ( B "A": the pair arithmetic gives 0x88 0x9F.
    EXPECT_EQ(Iso2022JpToSjis("\x1B$B\x30\x21\x1B(BA"),
              "\x88\x9F"
              "A");
    // An odd last byte of a double-byte run has no partner and is dropped.
    EXPECT_EQ(Iso2022JpToSjis("\x1B$B\x30"), "");
    // A truncated escape sequence does not read past the end.
    EXPECT_EQ(Iso2022JpToSjis("a\x1B$"), "a\x1B$");
}

TEST(OneLine, LineBreaksAndNulBecomeSpacesOtherBytesStay) {
    using namespace std::string_literals;
    EXPECT_EQ(OneLine("a\r\nb\rc\nd"), "a  b c d");
    EXPECT_EQ(OneLine("nul\0byte\ttab\x1F\x7F"s), "nul byte\ttab\x1F\x7F");
    // Shift_JIS trail bytes lie above 0x3F, so a double-byte character is never touched.
    EXPECT_EQ(OneLine("\x83\x65\x83\x58\x83\x67"), "\x83\x65\x83\x58\x83\x67");
    EXPECT_EQ(OneLine(DecodeEncodedWords("=?UTF-8?Q?URGENT_nul=00byte?=")), "URGENT nul byte");
}

}  // namespace
}  // namespace mail

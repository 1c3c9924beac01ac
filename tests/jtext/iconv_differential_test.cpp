// Our conversions against glibc iconv, character by character and as whole
// texts, over every JIS X 0208 character that iconv maps.
#include <gtest/gtest.h>
#include <iconv.h>

#include <optional>
#include <string>
#include <vector>

#include "jtext/jconvert.h"
#include "tests/jtext/test_support.h"

namespace jtext {
namespace {

using test::ToHex;
using test::WithRomanReturn;

// The whole of `text` converted by iconv, or nothing when iconv refuses any
// part of it.
std::optional<std::string> Iconv(const char* from, const char* to, const std::string& text) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        ADD_FAILURE() << "iconv cannot convert " << from << " to " << to;
        return std::nullopt;
    }
    std::string out(text.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    const bool ok = iconv(cd, &in, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1) &&
                    iconv(cd, nullptr, nullptr, &outPtr, &outLeft) != static_cast<std::size_t>(-1);
    iconv_close(cd);
    if (!ok) {
        return std::nullopt;
    }
    out.resize(out.size() - outLeft);
    return out;
}

struct JisCharacter {
    BytePair jis;
    std::string utf8;
    std::string sjis;  // as iconv writes it in CP932
};

// Every row/cell pair that iconv decodes as EUC-JP and encodes back in CP932
// and ISO-2022-JP. The few characters whose Unicode mapping differs between
// the JIS and the Microsoft tables (WAVE DASH and its kin) drop out here.
const std::vector<JisCharacter>& MappedCharacters() {
    static const std::vector<JisCharacter> characters = [] {
        std::vector<JisCharacter> found;
        for (int row = 1; row <= 94; ++row) {
            for (int cell = 1; cell <= 94; ++cell) {
                const BytePair jis{static_cast<unsigned char>(row + 0x20),
                                   static_cast<unsigned char>(cell + 0x20)};
                const std::string euc{static_cast<char>(jis.first | 0x80),
                                      static_cast<char>(jis.second | 0x80)};
                const auto utf8 = Iconv("EUC-JP", "UTF-8", euc);
                if (!utf8) {
                    continue;
                }
                const auto sjis = Iconv("UTF-8", "CP932", *utf8);
                if (sjis && Iconv("UTF-8", "ISO-2022-JP", *utf8)) {
                    found.push_back({jis, *utf8, *sjis});
                }
            }
        }
        return found;
    }();
    return characters;
}

TEST(IconvDifferentialTest, CoversJisX0208) {
    // JIS X 0208 has 6879 characters; only the handful mapped differently by
    // the Microsoft table may be missing.
    EXPECT_GE(MappedCharacters().size(), 6870U);
}

TEST(IconvDifferentialTest, PairArithmeticMatchesCp932Table) {
    for (const JisCharacter& c : MappedCharacters()) {
        const auto s1 = static_cast<unsigned char>(c.sjis[0]);
        const auto s2 = static_cast<unsigned char>(c.sjis[1]);
        ASSERT_EQ(c.sjis.size(), 2U);
        EXPECT_EQ(JisPairToSjis(c.jis.first, c.jis.second), (BytePair{s1, s2})) << c.utf8;
        EXPECT_EQ(SjisPairToJis(s1, s2), c.jis) << c.utf8;
    }
}

// Compares long byte strings by their first difference, which says more than
// two pages of hex.
testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected) {
    if (actual == expected) {
        return testing::AssertionSuccess();
    }
    std::size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) {
        ++at;
    }
    const std::size_t from = at < 8 ? 0 : at - 8;
    return testing::AssertionFailure()
           << "differ at byte " << at << " (lengths " << actual.size() << ", " << expected.size()
           << ")\n  actual:   " << ToHex(actual.substr(from, 24))
           << "\n  expected: " << ToHex(expected.substr(from, 24));
}

// One row of the character set as a text with ASCII between groups, so the
// mode switches of JIS are exercised as well as the characters.
std::string RowText(int row) {
    std::string text;
    int inGroup = 0;
    for (const JisCharacter& c : MappedCharacters()) {
        if (c.jis.first != row + 0x20) {
            continue;
        }
        text += c.utf8;
        if (++inGroup % 16 == 0) {
            text += inGroup % 32 == 0 ? "\r\n" : " x ";
        }
    }
    return text + "\n";
}

TEST(IconvDifferentialTest, WholeTextConversionsMatchIconv) {
    for (int row = 1; row <= 94; ++row) {
        const std::string utf8 = RowText(row);
        if (utf8.size() <= 1) {
            continue;
        }
        SCOPED_TRACE("row " + std::to_string(row));
        const auto sjis = Iconv("UTF-8", "CP932", utf8);
        const auto euc = Iconv("UTF-8", "EUC-JP", utf8);
        const auto jis = Iconv("UTF-8", "ISO-2022-JP", utf8);
        ASSERT_TRUE(sjis && euc && jis);
        const std::string jisOut = WithRomanReturn(*jis);

        EXPECT_TRUE(SameBytes(SjisToJis(*sjis), jisOut));
        EXPECT_TRUE(SameBytes(EucToJis(*euc), jisOut));
        EXPECT_TRUE(SameBytes(JisToSjis(*jis), *sjis));
        EXPECT_TRUE(SameBytes(EucToSjis(*euc), *sjis));
        EXPECT_TRUE(SameBytes(JisToEuc(*jis), *euc));
        EXPECT_TRUE(SameBytes(SjisToEuc(*sjis), *euc));
    }
}

TEST(IconvDifferentialTest, EucToJisLeavesLastCharacterInDoubleByteMode) {
    const std::string utf8 = "\xE6\x97\xA5\xE6\x9C\xAC";  // 日本
    const auto euc = Iconv("UTF-8", "EUC-JP", utf8);
    const auto jis = Iconv("UTF-8", "ISO-2022-JP", utf8);
    ASSERT_TRUE(euc && jis);
    ASSERT_EQ(jis->substr(jis->size() - 3), "\x1B(B");
    EXPECT_TRUE(SameBytes(EucToJis(*euc), jis->substr(0, jis->size() - 3)));
}

// The full-width counterparts of the half-width katakana 0xA1-0xDF in order
// (the Unicode halfwidth-to-fullwidth correspondence, with the voicing marks
// as the spacing marks ゛ and ゜).
constexpr const char* kFullWidthKana =
    "。「」、・ヲァィゥェォャュョッーアイウエオカキクケコサシスセソ"
    "タチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワン゛゜";

TEST(IconvDifferentialTest, HalfKanaBecomeTheirFullWidthCounterparts) {
    std::string sjis;
    std::string eucHalf;
    for (int kana = 0xA1; kana <= 0xDF; ++kana) {
        // a space after each, so that no voicing mark merges
        sjis += {static_cast<char>(kana), ' '};
        eucHalf += {'\x8E', static_cast<char>(kana), ' '};
    }
    std::string utf8;
    const std::string fullWidth = kFullWidthKana;
    for (std::size_t i = 0; i < fullWidth.size(); i += 3) {
        utf8 += fullWidth.substr(i, 3) + " ";
    }
    const auto jis = Iconv("UTF-8", "ISO-2022-JP", utf8);
    ASSERT_TRUE(jis);
    EXPECT_TRUE(SameBytes(SjisToJis(sjis), WithRomanReturn(*jis)));
    EXPECT_TRUE(SameBytes(EucToJis(eucHalf), WithRomanReturn(*jis)));
    const auto halfFromIconv = Iconv("CP932", "EUC-JP", sjis);
    ASSERT_TRUE(halfFromIconv);
    EXPECT_TRUE(SameBytes(SjisToEuc(sjis), *halfFromIconv));
    EXPECT_TRUE(SameBytes(EucToSjis(*halfFromIconv), sjis));
}

// Voiced forms: every merge the table allows, against the precomposed
// characters iconv writes.
TEST(IconvDifferentialTest, VoicedMarksMergeIntoPrecomposedKana) {
    const std::string sjis =
        "\xB3\xDE "
        "\xB6\xDE\xB7\xDE\xB8\xDE\xB9\xDE\xBA\xDE\xBB\xDE\xBC\xDE\xBD\xDE\xBE\xDE\xBF\xDE"
        "\xC0\xDE\xC1\xDE\xC2\xDE\xC3\xDE\xC4\xDE "
        "\xCA\xDE\xCB\xDE\xCC\xDE\xCD\xDE\xCE\xDE \xCA\xDF\xCB\xDF\xCC\xDF\xCD\xDF\xCE\xDF";
    const auto jis =
        Iconv("UTF-8", "ISO-2022-JP", "ヴ ガギグゲゴザジズゼゾダヂヅデド バビブベボ パピプペポ");
    ASSERT_TRUE(jis);
    EXPECT_TRUE(SameBytes(SjisToJis(sjis), WithRomanReturn(*jis)));
}

}  // namespace
}  // namespace jtext

/*
 * Checks the CP932 conversions in sjis against fixed tables. Valid texts must convert both ways
 * unchanged, and two Unicode characters must map to set CP932 forms. Malformed byte sequences must
 * survive a round trip without turning into '?', and text with no CP932 form must throw
 * UnstorableText naming the field. ErrorText must decode a message as UTF-8 or as CP932, whichever
 * it is. Each parameterised suite takes its test names from the row's name, so names must be
 * unique and valid as test identifiers.
 */
#include <gtest/gtest.h>

#include <QString>

#include <string>

#include "platform/SjisText.h"

namespace {

// One row: bytes and text that must equal each other in both directions; name becomes the test's
// suffix.
struct RoundTrip {
    const char* name;
    std::string cp932;
    QString unicode;
};

class SjisRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(SjisRoundTrip, ConvertsBothWaysWithoutLoss) {
    const RoundTrip& row = GetParam();
    EXPECT_EQ(sjis::ToUnicode(row.cp932), row.unicode);
    // The second argument is the field name that an UnstorableText message carries, as
    // SjisUnstorable checks; every text here converts, so any label serves.
    EXPECT_EQ(sjis::FromUnicode(row.unicode, QStringLiteral("f")), row.cp932);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SjisRoundTrip,
    ::testing::Values(RoundTrip{"Ascii", "user@example.jp", QStringLiteral("user@example.jp")},
                      RoundTrip{"Empty", "", QString()},
                      // "通知しました　件名" with its full-width space 0x81 0x40.
                      RoundTrip{"KanjiAndFullWidthSpace",
                                "\x92\xCA\x92\x6D\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x81\x40",
                                QStringLiteral("通知しました　")},
                      // "ｷｰﾜｰﾄﾞ" is six single bytes.
                      RoundTrip{"HalfWidthKatakana", "\xB7\xB0\xDC\xB0\xC4\xDE",
                                QStringLiteral("ｷｰﾜｰﾄﾞ")},
                      // "ソ" ends in 0x5C, the byte of a backslash.
                      RoundTrip{"TrailByteBackslash", "\x83\x5C", QStringLiteral("ソ")},
                      RoundTrip{"CircledDigitFromNecRow13", "\x87\x40", QStringLiteral("①")}),
    [](const auto& info) { return std::string(info.param.name); });

// Pins the bytes FromUnicode must produce for U+301C and U+2212, so a mapping that picks other
// forms fails here.
TEST(SjisText, TakesWaveDashAndMinusSignToTheirCp932Forms) {
    EXPECT_EQ(sjis::FromUnicode(QString(QChar(0x301C)), QStringLiteral("f")), "\x81\x60");
    EXPECT_EQ(sjis::FromUnicode(QString(QChar(0x2212)), QStringLiteral("f")), "\x81\x7C");
}

struct BadBytes {
    const char* name;
    std::string cp932;
};

class SjisInvalidBytes : public ::testing::TestWithParam<BadBytes> {};

TEST_P(SjisInvalidBytes, SurviveTheRoundTripUnchanged) {
    const std::string& bytes = GetParam().cp932;
    const QString shown = sjis::ToUnicode(bytes);
    // A '?' would mean a byte was replaced, and a replacement could not give back the original
    // bytes on the next line.
    EXPECT_FALSE(shown.contains(QLatin1Char('?')));
    EXPECT_EQ(sjis::FromUnicode(shown, QStringLiteral("f")), bytes);
}

// Covers a lead byte at the end, a lead byte before a byte that cannot follow it, bytes in no
// valid range, a bad byte between two good characters, and a bad line among good ones with mixed
// line ends.
INSTANTIATE_TEST_SUITE_P(Texts, SjisInvalidBytes,
                         ::testing::Values(BadBytes{"LoneLeadByteAtEnd", "abc\x82"},
                                           BadBytes{"LeadByteBeforeControl",
                                                    "\x82\x0A"
                                                    "x"},
                                           BadBytes{"UnassignedBytes",
                                                    "\xFD\xFE\xFF"
                                                    "a"},
                                           BadBytes{"BetweenKanji", "\x88\x9F\xFF\x88\x9F"},
                                           BadBytes{"OneBadLineAmongGoodOnes",
                                                    "good\r\n\x82\r\n\x88\x9F\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct Unstorable {
    const char* name;
    QString text;
};

class SjisUnstorable : public ::testing::TestWithParam<Unstorable> {};

TEST_P(SjisUnstorable, IsRefusedWithAMessageNamingTheField) {
    const QString& text = GetParam().text;
    EXPECT_FALSE(sjis::IsStorable(text));
    try {
        (void)sjis::FromUnicode(text, QStringLiteral("名前"));
        FAIL() << "converted";
    } catch (const sjis::UnstorableText& error) {
        // what() is read as UTF-8; it must name the field given to FromUnicode and end with a full
        // stop.
        const QString message = QString::fromUtf8(error.what());
        EXPECT_TRUE(message.contains(QStringLiteral("名前"))) << error.what();
        EXPECT_TRUE(message.endsWith(QLatin1Char('.'))) << error.what();
    }
}

// Each text holds a character with no CP932 form; the last holds a high surrogate with no low one
// after it.
INSTANTIATE_TEST_SUITE_P(Texts, SjisUnstorable,
                         ::testing::Values(Unstorable{"Emoji", QStringLiteral("abc\U0001F600")},
                                           Unstorable{"LatinAccent", QStringLiteral("caf\u00E9")},
                                           Unstorable{"Hangul", QStringLiteral("\uD55C")},
                                           Unstorable{"LoneSurrogate", QString(QChar(0xD800)) +
                                                                           QStringLiteral("a")}),
                         [](const auto& info) { return std::string(info.param.name); });

// The first message is valid UTF-8 and must come back as written; the second is CP932 bytes as a
// server sends them and must be decoded as CP932.
TEST(SjisText, ErrorTextReadsOurMessagesAsUtf8AndServerBytesAsCp932) {
    EXPECT_EQ(sjis::ErrorText(std::runtime_error("接続できません.")),
              QStringLiteral("接続できません."));
    // "-ERR 認証失敗" as a server would send it in Shift_JIS.
    EXPECT_EQ(sjis::ErrorText(std::runtime_error("-ERR \x94\x46\x8F\xD8\x8E\xB8\x94\x73")),
              QStringLiteral("-ERR 認証失敗"));
}

}  // namespace

/*
 * Tests Encode and Decode of password files under a caller's key and vector, along with the
 * default constants and ParsePasswordIV. Encode is checked against known Blowfish-CBC answers and
 * for byte-exact round trips. Decode is fed files built from chosen plain blocks through an
 * unpadded TCryptCBC, which shows that it takes the last decrypted byte as the fill length. Other
 * tests cover its length assertion, wrong key or vector, and empty-key refusal. The vector parser
 * accepts exactly 16 hex digits.
 */
#include "crypt/PasswordCipher.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "crypt/BlowFish.h"
#include "crypt/CryptUtils.h"
#include "tests/crypt/BlowFishVectors.h"

namespace cipher_test {
namespace {

using namespace cipher;

// Tests compare as hex so that NULs and high bytes print readably in failures.
std::string Hex(std::string_view bytes) {
    return ToHex(Bytes(bytes.begin(), bytes.end()));
}

std::string EncodeDefault(std::string_view text) {
    return Encode(text, kDefaultPasswordKey, kDefaultPasswordIV);
}

std::string DecodeDefault(std::string_view bytes) {
    return Decode(bytes, kDefaultPasswordKey, kDefaultPasswordIV);
}

// Password file bytes made from chosen plain blocks, so that the last
// decrypted byte is whatever a test needs.
std::string EncryptBlocksUnpadded(const std::string& plain) {
    // Uses the same cipher, key and vector as Decode but adds no fill, so Decode sees exactly
    // `plain` as the decrypted blocks. `plain` must be a whole number of blocks, or padNone
    // asserts.
    TCryptCBC crypt(kDefaultPasswordKey, std::make_unique<TBlowFish>(), kDefaultPasswordIV,
                    padNone);
    // Without fill the cipher text is exactly as long as the plain text.
    std::string out(plain.size(), '\0');
    (void)crypt.Encrypt(reinterpret_cast<const std::uint8_t*>(plain.data()),
                        reinterpret_cast<std::uint8_t*>(out.data()), plain.size());
    return out;
}

// Known answers for the default key and vector, computed with an independent
// Blowfish-CBC with PKCS #7 padding (Python "cryptography" 48.0).
struct KnownAnswer {
    std::string name;
    std::string text;
    std::string fileHex;
};

void PrintTo(const KnownAnswer& c, std::ostream* os) {
    *os << c.name;
}

class PasswordFile : public testing::TestWithParam<KnownAnswer> {};

TEST_P(PasswordFile, EncodesToTheKnownBytesAndBack) {
    const KnownAnswer& c = GetParam();
    const std::string encoded = EncodeDefault(c.text);
    EXPECT_EQ(Hex(encoded), c.fileHex);
    EXPECT_EQ(DecodeDefault(encoded), c.text);
    // Encoding twice gives the same bytes, since the vector is fixed and nothing is carried
    // between calls.
    EXPECT_EQ(EncodeDefault(c.text), encoded);
}

INSTANTIATE_TEST_SUITE_P(
    DefaultKey, PasswordFile,
    testing::Values(KnownAnswer{"empty_gives_one_block", "", "578D0664200C5B6B"},
                    KnownAnswer{"seven_bytes_one_block", "Abc1234", "7CFA3C3B93BBF141"},
                    KnownAnswer{"eight_bytes_add_a_whole_block", "password",
                                "2AF72992BC88CBC896986FD309DDDC9D"},
                    KnownAnswer{"nine_bytes_two_blocks", "password1",
                                "2AF72992BC88CBC875436741DEAF8ECB"},
                    KnownAnswer{"shift_jis_password", "\x83\x70\x83\x58\x83\x8F\x81\x5B\x83\x68",
                                "3713612B03E8C1D282D0A226DD4A11E3"}),
    [](const auto& info) { return info.param.name; });

TEST(PasswordRoundTrip, AnyBytesComeBack) {
    std::string everyByte;
    // 256 bytes from 0xFF down to 0x00: the text ends in a zero byte and fills whole blocks, so a
    // full block of fill must be added.
    for (int b = 255; b >= 0; --b) {
        everyByte += static_cast<char>(b);
    }
    for (const std::string& text : {
             std::string("\x83\x5C\x95\x5C\x94\x5C", 6),      // ソ表能: 0x5C trail bytes
             std::string("\xB1\xB2\xB3\xDF", 4),              // half-width katakana
             std::string("\x81\x40pass\x81\x40", 8),          // ideographic spaces kept
             std::string("a\0b\0", 4),                        // NULs inside and at the end
             std::string("\x08\x08\x08\x08\x08\x08\x08", 7),  // looks like fill
             everyByte,
         }) {
        SCOPED_TRACE(Hex(text));
        const std::string encoded = EncodeDefault(text);
        // There is always at least one fill byte: 7 bytes give 8, 8 give 16, and 256 give 264.
        EXPECT_EQ(encoded.size(), (text.size() / 8 + 1) * 8);
        EXPECT_EQ(DecodeDefault(encoded), text);
    }
}

TEST(PasswordRoundTrip, KeyAndVectorAreTheCallersSettings) {
    const std::string text = "secret";
    const std::string base = Encode(text, "key one", kDefaultPasswordIV);
    EXPECT_NE(Encode(text, "key two", kDefaultPasswordIV), base);
    // Changing either the key or the vector must change the file.
    EXPECT_NE(Encode(text, "key one", ParsePasswordIV("0011223344556677")), base);
    EXPECT_EQ(Decode(base, "key one", kDefaultPasswordIV), text);
}

// A file of a valid length never fails to decode; what comes out depends only
// on the last decrypted byte, which is taken as the fill length unchecked.
struct DecodeCase {
    std::string name;
    std::string plainBlocks;  // what the file's blocks decrypt to
    std::string decoded;
};

void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.name;
}

class DecodeFill : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeFill, CutsTheTextByTheLastByte) {
    const DecodeCase& c = GetParam();
    // Hex on both sides makes embedded and trailing NULs visible.
    EXPECT_EQ(Hex(DecodeDefault(EncryptBlocksUnpadded(c.plainBlocks))), Hex(c.decoded));
}

// The last byte decides how much is cut: 0 cuts nothing, 8 cuts the whole block, and 0xFF reaches
// beyond the data and gives empty. In two blocks, 9 keeps 16 - 9 = 7 bytes.
INSTANTIATE_TEST_SUITE_P(
    LastByte, DecodeFill,
    testing::Values(DecodeCase{"zero_keeps_all_eight_bytes", std::string("abcdefg\0", 8),
                               std::string("abcdefg\0", 8)},
                    DecodeCase{"eight_gives_empty", "abcdefg\x08", ""},
                    DecodeCase{"beyond_the_data_gives_empty", "abcdefg\xFF", ""},
                    DecodeCase{"nine_in_two_blocks_reaches_into_the_first", "abcdefghijklmno\x09",
                               "abcdefg"},
                    DecodeCase{"sixteen_in_two_blocks_gives_empty", "abcdefghijklmno\x10", ""}),
    [](const auto& info) { return info.param.name; });

TEST(PasswordDecode, EmptyFileGivesEmptyText) {
    // An empty file is a whole number of blocks, zero of them, so it decodes to empty without an
    // assertion.
    EXPECT_EQ(DecodeDefault(""), "");
}

TEST(PasswordDecode, LengthNotAMultipleOfEightIsAnAssertionFailure) {
    // Each length leaves a partial block, so Decode must raise an AssertionFailure whose message
    // has the usual prefix.
    for (const std::size_t length : {1u, 7u, 9u, 13u}) {
        try {
            (void)DecodeDefault(std::string(length, 'x'));
            ADD_FAILURE() << "no exception for " << length << " bytes";
        } catch (const AssertionFailure& e) {
            EXPECT_EQ(std::string(e.what()).rfind("Assertion failure", 0), 0u) << e.what();
        }
    }
}

TEST(PasswordDecode, FileWrittenWithAnotherKeyOrVectorDecodesWithoutError) {
    const std::string otherKey = Encode("my password", "another key", kDefaultPasswordIV);
    const std::string otherIV =
        Encode("my password", kDefaultPasswordKey, ParsePasswordIV("FFFFFFFFFFFFFFFF"));
    // A wrong key or vector gives different bytes but never an exception, and the result is never
    // longer than the file.
    for (const std::string& file : {otherKey, otherIV}) {
        std::string decoded;
        EXPECT_NO_THROW(decoded = DecodeDefault(file));
        EXPECT_LE(decoded.size(), file.size());
        EXPECT_NE(decoded, "my password");
    }
}

TEST(PasswordCipher, EmptyKeyIsRefusedReadably) {
    // Both directions refuse an empty key with std::invalid_argument, before any other work.
    EXPECT_THROW((void)Encode("text", "", kDefaultPasswordIV), std::invalid_argument);
    EXPECT_THROW((void)Decode(std::string(8, 'x'), "", kDefaultPasswordIV), std::invalid_argument);
}

TEST(PasswordIVText, DefaultTextIsTheDefaultVector) {
    EXPECT_EQ(ParsePasswordIV(kDefaultPasswordIVText), kDefaultPasswordIV);
}

struct IVCase {
    std::string name;
    std::string text;
    std::string bytesHex;  // empty: refused
};

void PrintTo(const IVCase& c, std::ostream* os) {
    *os << c.name;
}

class PasswordIVParse : public testing::TestWithParam<IVCase> {};

TEST_P(PasswordIVParse, AcceptsSixteenHexDigitsOnly) {
    const IVCase& c = GetParam();
    // An empty bytesHex marks the texts that must be refused.
    if (c.bytesHex.empty()) {
        EXPECT_THROW((void)ParsePasswordIV(c.text), std::invalid_argument);
    } else {
        const PasswordIV iv = ParsePasswordIV(c.text);
        EXPECT_EQ(ToHex(Bytes(iv.begin(), iv.end())), c.bytesHex);
    }
}

// Only exactly 16 ASCII hex digits pass, in either case; ToHex prints them in upper case.
// Prefixes, signs, spaces, other lengths and the multibyte case all throw.
INSTANTIATE_TEST_SUITE_P(
    Texts, PasswordIVParse,
    testing::Values(IVCase{"lower_case", "a1b2c3d4e5f60718", "A1B2C3D4E5F60718"},
                    IVCase{"upper_case", "A1B2C3D4E5F60718", "A1B2C3D4E5F60718"},
                    IVCase{"all_zero", "0000000000000000", "0000000000000000"},
                    IVCase{"empty", "", ""}, IVCase{"fifteen_digits", "a1b2c3d4e5f6071", ""},
                    IVCase{"seventeen_digits", "a1b2c3d4e5f607180", ""},
                    IVCase{"non_hex_letter", "a1b2c3d4e5f6071g", ""},
                    IVCase{"hex_prefix", "0xa1b2c3d4e5f607", ""},
                    IVCase{"leading_space", " a1b2c3d4e5f6071", ""},
                    IVCase{"sign", "+1b2c3d4e5f60718", ""},
                    IVCase{"spaced_bytes", "a1 b2 c3 d4 e5 f6", ""},
                    IVCase{"full_width_digits",
                           "\x82\x4F\x82\x4F\x82\x4F\x82\x4F\x82\x4F"
                           "\x82\x4F\x82\x4F\x82\x4F",
                           ""}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace cipher_test

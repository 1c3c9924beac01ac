/*
 * Exercises CBC encryption with TCryptCBC over TBlowFish, and the padding modes it measures with
 * PadBlock. The Encrypt helper sizes its output with OutputSize and keeps the length Encrypt
 * returns, and the Decrypt helper keeps the length Decrypt returns, so each test compares bytes at
 * the lengths the crypt object reports. The tests cover the published chaining example, in-place
 * buffers, how the vector is reused and trimmed, and round trips in every mode. They also cover
 * the assertion failures and crypt errors that bad lengths or bad fill raise, whether the cipher
 * is owned or borrowed, and a table of fill and measure cases.
 */
#include "crypt/CryptUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "crypt/BlowFish.h"
#include "tests/crypt/BlowFishVectors.h"

namespace cipher_test {
namespace {

using namespace cipher;

// These must equal the "key" and "iv" values of the chaining file; the first test asserts that
// before comparing any bytes.
const Bytes kKey = FromHex("0123456789ABCDEFF0E1D2C3B4A59687");
const Bytes kIV = FromHex("FEDCBA9876543210");

// Each call builds a new crypt object with its own TBlowFish, so no state is shared between tests.
std::unique_ptr<TCrypt> MakeCBC(TPaddingMode padding, const Bytes& iv = kIV) {
    return std::make_unique<TCryptCBC>(kKey, std::make_unique<TBlowFish>(), iv, padding);
}

// OutputSize gives room for the fill, and the vector is then shrunk to the count Encrypt returns.
// For example, 21 bytes under padPKCS5 gets 24 bytes.
Bytes Encrypt(TCrypt& crypt, const Bytes& plain) {
    Bytes out(crypt.OutputSize(plain.size()));
    out.resize(crypt.Encrypt(plain.data(), out.data(), plain.size()));
    return out;
}

// The plain text as Decrypt measures it; the bytes beyond the returned length
// are cut off.
Bytes Decrypt(TCrypt& crypt, Bytes data) {
    // Decrypts in place. A negative length, which the unchecked PKCS5 measurement can return,
    // fails the check and is clamped to zero, so the result is empty and the resize does not wrap
    // around to a huge size.
    const std::ptrdiff_t length = crypt.Decrypt(data.data(), data.data(), data.size());
    EXPECT_GE(length, 0);
    data.resize(static_cast<std::size_t>(std::max<std::ptrdiff_t>(length, 0)));
    return data;
}

Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

TEST(CryptCBC, ReproducesThePublishedChainingExample) {
    auto values = LoadChainingValues();
    // If these differ, the comparisons below would test other settings than the file's, so stop
    // here.
    ASSERT_EQ(values["key"], kKey);
    ASSERT_EQ(values["iv"], kIV);
    const Bytes& padded = values["plaintext_cbc_padded"];
    const Bytes& expected = values["cbc_ciphertext"];

    // The padded plain text is a whole number of blocks, so without fill both directions must
    // match the file byte for byte.
    const auto none = MakeCBC(padNone);
    EXPECT_EQ(ToHex(Encrypt(*none, padded)), ToHex(expected));
    EXPECT_EQ(ToHex(Decrypt(*none, expected)), ToHex(padded));

    // The example's zero fill is what padZeros adds; measuring it also takes
    // the text's own closing NUL, which is the documented price of that mode.
    const Bytes& plain = values["plaintext"];
    const auto zeros = MakeCBC(padZeros);
    EXPECT_EQ(ToHex(Encrypt(*zeros, plain)), ToHex(expected));
    // Encryption matches the file, and decryption drops exactly one trailing byte of the plain
    // text along with the fill.
    EXPECT_EQ(ToHex(Decrypt(*zeros, expected)), ToHex(Bytes(plain.begin(), plain.end() - 1)));
}

TEST(CryptCBC, InPlaceBuffersGiveTheSameBytes) {
    const auto crypt = MakeCBC(padPKCS5);
    const Bytes plain = Text("a text of twenty-one");
    const Bytes separate = Encrypt(*crypt, plain);

    Bytes buffer = plain;
    // The buffer is grown to OutputSize before encrypting in place, so the fill has room after the
    // 21 text bytes.
    buffer.resize(crypt->OutputSize(plain.size()));
    ASSERT_EQ(crypt->Encrypt(buffer.data(), buffer.data(), plain.size()), separate.size());
    EXPECT_EQ(buffer, separate);

    Bytes decrypted(separate.size());
    ASSERT_EQ(crypt->Decrypt(separate.data(), decrypted.data(), separate.size()),
              static_cast<std::ptrdiff_t>(plain.size()));
    // In-place decryption and decryption into a separate buffer must give the same plain text.
    EXPECT_EQ(Decrypt(*crypt, buffer), plain);
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), decrypted.begin()));
}

// If the chaining state carried over from one call to the next, the second Encrypt would differ
// from the first, and the decryptions would go wrong.
TEST(CryptCBC, EveryOperationStartsFromTheVector) {
    const auto crypt = MakeCBC(padPKCS5);
    const Bytes plain = Text("same text");
    const Bytes first = Encrypt(*crypt, plain);
    EXPECT_EQ(Decrypt(*crypt, first), plain);
    EXPECT_EQ(Encrypt(*crypt, plain), first);
    EXPECT_EQ(Decrypt(*crypt, first), plain);
}

// A vector shorter than a block is filled with zeros, and a longer one is cut to 8 bytes. Both
// must then act as blockIV, which is the first four bytes followed by four zeros. The kIV check
// shows that the vector really changes the output.
TEST(CryptCBC, VectorIsCutOrZeroFilledToTheBlock) {
    const Bytes plain = Text("sixteen bytes...");
    const Bytes shortIV = FromHex("01020304");
    const Bytes longIV = FromHex("0102030400000000AABBCCDD");
    const Bytes blockIV = FromHex("0102030400000000");
    const Bytes expected = Encrypt(*MakeCBC(padNone, blockIV), plain);
    EXPECT_EQ(Encrypt(*MakeCBC(padNone, shortIV), plain), expected);
    EXPECT_EQ(Encrypt(*MakeCBC(padNone, longIV), plain), expected);
    EXPECT_NE(Encrypt(*MakeCBC(padNone, kIV), plain), expected);
}

TEST(CryptCBC, RoundTripsEveryLengthInEveryMode) {
    for (const TPaddingMode mode : {padPKCS5, padISO7816, padZeros, padSpaces, padNone}) {
        const auto crypt = MakeCBC(mode);
        for (std::size_t length = 0; length <= 24; ++length) {
            // padNone cannot encrypt a partial block; that case is tested as an assertion failure
            // further down.
            if (mode == padNone && length % 8 != 0) {
                continue;
            }
            SCOPED_TRACE("mode " + std::to_string(mode) + ", length " + std::to_string(length));
            Bytes plain(length);
            for (std::size_t i = 0; i < length; ++i) {
                // For lengths up to 24 the bytes run from 0xA1 to 0xB8, so none of them can be
                // taken for zero or space fill.
                plain[i] = static_cast<std::uint8_t>(0xA1 + i);  // never 0x00 or 0x20
            }
            const Bytes encrypted = Encrypt(*crypt, plain);
            // Encrypt must return the full size that OutputSize promised.
            EXPECT_EQ(encrypted.size(), crypt->OutputSize(length));
            EXPECT_EQ(Decrypt(*crypt, encrypted), plain);
        }
    }
}

TEST(CryptCBC, OutputSizeAddsAWholeBlockUnlessPaddingIsOff) {
    const auto padded = MakeCBC(padPKCS5);
    const auto none = MakeCBC(padNone);
    for (const auto& [length, withFill] :
         {std::pair<std::size_t, std::size_t>{0, 8}, {7, 8}, {8, 16}, {15, 16}, {16, 24}}) {
        EXPECT_EQ(padded->OutputSize(length), withFill) << length;
        EXPECT_EQ(none->OutputSize(length), length) << length;
    }
}

TEST(CryptCBC, PartialBlocksAreAssertionFailures) {
    Bytes buffer(16);
    // Passes only if an AssertionFailure is thrown. rfind with position 0 checks that the message
    // starts with the prefix.
    const auto expectAssertion = [](auto&& operation) {
        try {
            operation();
            ADD_FAILURE() << "no exception";
        } catch (const AssertionFailure& e) {
            EXPECT_EQ(std::string(e.what()).rfind("Assertion failure", 0), 0u) << e.what();
        }
    };
    // Only padNone refuses 13 plain bytes; the padded modes accept any length, as the round-trip
    // test shows.
    expectAssertion([&] { (void)MakeCBC(padNone)->Encrypt(buffer.data(), buffer.data(), 13); });
    for (const TPaddingMode mode : {padPKCS5, padISO7816, padZeros, padSpaces, padNone}) {
        SCOPED_TRACE(mode);
        // Cipher text must be whole blocks in every mode, so decrypting 13 bytes fails whatever
        // the padding.
        expectAssertion([&] { (void)MakeCBC(mode)->Decrypt(buffer.data(), buffer.data(), 13); });
    }
}

TEST(CryptCBC, ZeroBlockUnderISO7816IsACryptError) {
    // Eight zero bytes, encrypted without fill, decrypt to a block with no 0x80 marker, so ISO7816
    // measurement must throw.
    const Bytes zeros = Encrypt(*MakeCBC(padNone), Bytes(8, 0));
    try {
        (void)Decrypt(*MakeCBC(padISO7816), zeros);
        ADD_FAILURE() << "no exception";
    } catch (const CryptError& e) {
        EXPECT_STREQ(e.what(), "Crypt Error");
    }
}

TEST(CryptCBC, PKCS5FillIsTheLastByteUnchecked) {
    Bytes block = Text("1234567");
    block.push_back(0xFF);
    const Bytes encrypted = Encrypt(*MakeCBC(padNone), block);
    Bytes out(8);
    // The last byte is taken as the fill count without a range check: 0xFF is 255, so Decrypt
    // returns 8 - 255 = -247.
    EXPECT_EQ(MakeCBC(padPKCS5)->Decrypt(encrypted.data(), out.data(), 8), 8 - 0xFF);
}

// A cipher that keeps the bytes as they are and tells what happened to it.
class RecordingCipher : public TCipher {
public:
    // Holds references to the caller's key vector and flag, so both must outlive the cipher.
    // SetKey copies the key into the vector, and the destructor sets the flag.
    RecordingCipher(Bytes& key, bool& destroyed) : key_(key), destroyed_(destroyed) {}
    ~RecordingCipher() override { destroyed_ = true; }
    std::string CipherName() const override { return "Recording"; }
    std::size_t BlockSize() const override { return 8; }
    void SetKey(const std::uint8_t* keyData, std::size_t keyLength) override {
        key_.assign(keyData, keyData + keyLength);
    }
    void EncipherBlock(const std::uint8_t* src, std::uint8_t* dst) const override {
        LoadBlock(src, dst);
    }
    void DecipherBlock(const std::uint8_t* src, std::uint8_t* dst) const override {
        LoadBlock(src, dst);
    }

private:
    Bytes& key_;
    bool& destroyed_;
};

TEST(CryptOwnership, OwnedCipherGoesWithTheCryptObjectBorrowedStays) {
    Bytes key;
    bool destroyed = false;
    {
        // The owning constructor takes the cipher by unique_ptr and passes the key text to SetKey,
        // which the key check below shows.
        TCryptCBC owning("key text", std::make_unique<RecordingCipher>(key, destroyed), kIV,
                         padPKCS5);
        EXPECT_TRUE(owning.OwnsCipher());
        EXPECT_EQ(key, Text("key text"));
    }
    // Leaving the scope destroyed the owning crypt object, and the cipher it owned went with it.
    EXPECT_TRUE(destroyed);

    destroyed = false;
    RecordingCipher borrowed(key, destroyed);
    {
        // The borrowing constructor takes a reference, so the cipher must survive the crypt
        // object.
        TCryptCBC borrowing(FromHex("0A0B"), borrowed, kIV, padPKCS5);
        EXPECT_FALSE(borrowing.OwnsCipher());
        EXPECT_EQ(key, FromHex("0A0B"));
    }
    EXPECT_FALSE(destroyed);
}

// One row of the padding table: the plain bytes of a last block before the
// fill, the fill added, and what measuring a decrypted block finds.
struct PaddingCase {
    std::string name;
    TPaddingMode mode;
    std::string head;                      // the block's plain bytes before the fill (hex)
    std::string fill;                      // the fill PadBlock adds after them (hex)
    std::string measured;                  // a decrypted last block (hex)
    std::optional<std::size_t> fillFound;  // nothing: "Crypt Error"
};

// Makes gtest show the case name instead of raw bytes.
void PrintTo(const PaddingCase& c, std::ostream* os) {
    *os << c.name;
}

class Padding : public testing::TestWithParam<PaddingCase> {};

TEST_P(Padding, FillsAndMeasures) {
    const PaddingCase& c = GetParam();
    const auto crypt = MakeCBC(c.mode);

    Bytes block = FromHex(c.head);
    const std::size_t count = block.size();
    // The bytes after the text are set to 0xEE, so any byte PadBlock writes outside its fill, or
    // leaves unwritten inside it, shows up in the comparison.
    block.resize(8, 0xEE);
    EXPECT_EQ(crypt->PadBlock(block.data(), count, true), FromHex(c.fill).size());
    Bytes expected = FromHex(c.head + c.fill);
    expected.resize(8, 0xEE);
    EXPECT_EQ(ToHex(block), ToHex(expected));

    Bytes decrypted = FromHex(c.measured);
    if (c.fillFound) {
        // With false, PadBlock measures the fill at the end of a decrypted block and returns its
        // length.
        EXPECT_EQ(crypt->PadBlock(decrypted.data(), decrypted.size(), false), *c.fillFound);
    } else {
        EXPECT_THROW((void)crypt->PadBlock(decrypted.data(), decrypted.size(), false), CryptError);
    }
}

// For example, PKCS5 with 3 text bytes fills 5 bytes of 05, and measuring a last byte of C8
// returns 200, beyond the block. Zero and space fill also take the text's own trailing zeros or
// spaces: "616200" measures 6.
INSTANTIATE_TEST_SUITE_P(
    Modes, Padding,
    testing::Values(
        PaddingCase{"pkcs5_fills_n_bytes_of_n", padPKCS5, "616263", "0505050505",
                    "6162630505050505", 5},
        PaddingCase{"pkcs5_whole_block_of_eights", padPKCS5, "", "0808080808080808",
                    "0808080808080808", 8},
        PaddingCase{"pkcs5_last_byte_zero_means_no_fill", padPKCS5, "61626364656667", "01",
                    "6162636465666700", 0},
        PaddingCase{"pkcs5_last_byte_larger_than_block", padPKCS5, "61626364656667", "01",
                    "61626364656667C8", 200},
        PaddingCase{"iso7816_0x80_then_zeros", padISO7816, "616263", "8000000000",
                    "6162638000000000", 5},
        PaddingCase{"iso7816_single_0x80", padISO7816, "61626364656667", "80", "6162636465666780",
                    1},
        PaddingCase{"iso7816_whole_block", padISO7816, "", "8000000000000000", "8000000000000000",
                    8},
        PaddingCase{"iso7816_zeros_only_is_crypt_error", padISO7816, "6162", "800000000000",
                    "0000000000000000", std::nullopt},
        PaddingCase{"iso7816_other_byte_is_crypt_error", padISO7816, "6162", "800000000000",
                    "6162637F00000000", std::nullopt},
        PaddingCase{"iso7816_no_0x80_is_crypt_error", padISO7816, "6162", "800000000000",
                    "6162636465666768", std::nullopt},
        PaddingCase{"zeros_take_the_texts_own_zeros", padZeros, "616200", "0000000000",
                    "6162000000000000", 6},
        PaddingCase{"zeros_whole_block", padZeros, "", "0000000000000000", "0000000000000000", 8},
        PaddingCase{"spaces_take_the_texts_own_spaces", padSpaces, "6120", "202020202020",
                    "6120202020202020", 7},
        PaddingCase{"spaces_none_found", padSpaces, "61626364656667", "20", "6162636465666768", 0},
        PaddingCase{"none_adds_and_finds_nothing", padNone, "616263", "", "6162630505050505", 0}),
    [](const auto& info) { return info.param.name; });

TEST(PaddingBounds, AddingWithAFullBlockIsAnAssertionFailure) {
    Bytes block(8);
    // Adding fill needs at least one free byte, so a count of 8 in an 8-byte block must assert.
    EXPECT_THROW((void)MakeCBC(padPKCS5)->PadBlock(block.data(), 8, true), AssertionFailure);
}

TEST(CryptCBC, ZerosModeDropsTheTextsTrailingZeros) {
    const auto crypt = MakeCBC(padZeros);
    // The two zero bytes that end the text are measured as fill, so only "ab" comes back.
    EXPECT_EQ(Decrypt(*crypt, Encrypt(*crypt, FromHex("61620000"))), Text("ab"));
}

}  // namespace
}  // namespace cipher_test

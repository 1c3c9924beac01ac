/*
 * Tests TBlowFish against vectors loaded by LoadBlockVectors, and checks its key rules by
 * comparing the tables of differently keyed ciphers with HasSameTablesAs. RunBlocks uses the same
 * per-block order as the modes of operation: LoadBlock, then EncipherBlock or DecipherBlock, then
 * StoreBlock. Every vector runs both with separate buffers and in place, so code where input and
 * output are the same memory is covered too.
 */
#include "crypt/BlowFish.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>

#include "tests/crypt/BlowFishVectors.h"

namespace cipher_test {
namespace {

using cipher::TBlowFish;

// Ciphers cannot be copied, so the keyed one comes on the heap.
std::unique_ptr<TBlowFish> Keyed(const Bytes& key) {
    auto cipher = std::make_unique<TBlowFish>();
    cipher->SetKey(key.data(), key.size());
    return cipher;
}

bool SameTables(const std::unique_ptr<TBlowFish>& a, const std::unique_ptr<TBlowFish>& b) {
    return a->HasSameTablesAs(*b);
}

// Runs every 8-byte block of `input` through LoadBlock, EncipherBlock or
// DecipherBlock, StoreBlock, the way the modes of operation call them; either
// in the input's own buffer or into a separate one.
Bytes RunBlocks(const TBlowFish& cipher, Bytes input, bool encrypt, bool inPlace) {
    Bytes separate(input.size());
    // In place, out is the input itself, so LoadBlock reads and writes the same 8 bytes.
    Bytes& out = inPlace ? input : separate;
    // The loop assumes a length that is a multiple of kBlockSize; the vector test asserts this
    // before calling.
    for (std::size_t i = 0; i < input.size(); i += TBlowFish::kBlockSize) {
        cipher.LoadBlock(&input[i], &out[i]);
        if (encrypt) {
            cipher.EncipherBlock(&out[i], &out[i]);
        } else {
            cipher.DecipherBlock(&out[i], &out[i]);
        }
        cipher.StoreBlock(&out[i], &out[i]);
    }
    return out;
}

class PublishedVector : public testing::TestWithParam<BlockVector> {};

TEST_P(PublishedVector, EncryptsToCipherTextAndBack) {
    const BlockVector& v = GetParam();
    ASSERT_EQ(v.plain.size() % TBlowFish::kBlockSize, 0u);
    const auto cipher = Keyed(v.key);
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "in place" : "separate buffers");
        // Comparing hex strings makes a failure print readable bytes.
        EXPECT_EQ(ToHex(RunBlocks(*cipher, v.plain, true, inPlace)), ToHex(v.cipher));
        EXPECT_EQ(ToHex(RunBlocks(*cipher, v.cipher, false, inPlace)), ToHex(v.plain));
    }
}

INSTANTIATE_TEST_SUITE_P(VectorFiles, PublishedVector, testing::ValuesIn(LoadBlockVectors()),
                         [](const auto& info) { return info.param.name; });

Bytes Sequence(std::size_t length, std::uint8_t first) {
    Bytes bytes(length);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

// Sequence(80, 1) gives bytes 1 to 80. The 72-byte prefix matches the full key, while dropping
// byte 72 changes the tables, so exactly 72 bytes count.
TEST(BlowFishKey, OnlyTheFirst72BytesReachTheTables) {
    const Bytes key80 = Sequence(80, 1);
    const Bytes key72(key80.begin(), key80.begin() + 72);
    const Bytes key71(key80.begin(), key80.begin() + 71);
    EXPECT_TRUE(SameTables(Keyed(key80), Keyed(key72)));
    EXPECT_FALSE(SameTables(Keyed(key72), Keyed(key71)));
}

TEST(BlowFishKey, ShortKeyRepeatsOverThe72Bytes) {
    // A 1-byte key equals that byte 72 times, and a 3-byte key equals itself repeated 24 times,
    // which is 72 bytes.
    EXPECT_TRUE(SameTables(Keyed({0xF0}), Keyed(Bytes(72, 0xF0))));
    Bytes repeated;
    for (int i = 0; i < 24; ++i) {
        repeated.insert(repeated.end(), {0xF0, 0xE1, 0xD2});
    }
    EXPECT_TRUE(SameTables(Keyed({0xF0, 0xE1, 0xD2}), Keyed(repeated)));
}

TEST(BlowFishKey, SecondKeyReplacesTheFirstCompletely) {
    const Bytes first = Sequence(16, 0x40);
    const Bytes second = FromHex("0123456789ABCDEF");
    auto rekeyed = Keyed(first);
    rekeyed->SetKey(second.data(), second.size());
    EXPECT_TRUE(SameTables(rekeyed, Keyed(second)));
    EXPECT_FALSE(SameTables(rekeyed, Keyed(first)));
}

TEST(BlowFishKey, EmptyKeyIsRefused) {
    TBlowFish cipher;
    const std::uint8_t byte = 0;
    // A zero length throws even with a valid pointer.
    EXPECT_THROW(cipher.SetKey(&byte, 0), std::invalid_argument);
}

TEST(BlowFishBlock, DecipherThenEncipherGivesTheBlockBack) {
    const auto cipher = Keyed(FromHex("F0E1D2C3B4A59687"));
    const Bytes blocks = Sequence(64, 0x9C);
    // The blocks are deciphered in place and then enciphered into a separate buffer, and the
    // original comes back.
    EXPECT_EQ(RunBlocks(*cipher, RunBlocks(*cipher, blocks, false, true), true, false), blocks);
}

}  // namespace
}  // namespace cipher_test

/*
 * Checks SendList as an ordered list of keys with exact lookup: Append keeps order and duplicates,
 * Contains compares whole keys byte for byte, and Clear and Assign discard every earlier key, from
 * iteration and lookup alike.
 */
#include "core/watch/SendList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Copies the keys through the list's iterators, so duplicates and their order show as stored.
std::vector<std::string> InOrder(const SendList& list) {
    return {list.begin(), list.end()};
}

TEST(SendListTest, KeepsOrderAndDuplicatesAndFindsEachKey) {
    SendList list;
    list.Append("20260305091500B");
    list.Append("20260305091500A");
    // The repeated key is stored again, not merged, so Size counts three.
    list.Append("20260305091500B");
    EXPECT_EQ(InOrder(list),
              (std::vector<std::string>{"20260305091500B", "20260305091500A", "20260305091500B"}));
    EXPECT_EQ(list.Size(), 3u);
    EXPECT_TRUE(list.Contains("20260305091500A"));
    EXPECT_TRUE(list.Contains("20260305091500B"));
}

TEST(SendListTest, MatchesWholeKeysByteForByte) {
    SendList list;
    list.Append("20260305091500Subject");
    list.Append(std::string("20260305091500\x83\x65", 16));
    // A prefix, a longer key, another case, the empty key, a key missing its first byte and a lone
    // first high byte all miss: Contains neither folds case nor matches prefixes.
    for (std::string_view other :
         {"20260305091500Subjec", "20260305091500Subject ", "20260305091500subject", "",
          "0260305091500Subject", "20260305091500\x83"}) {
        EXPECT_FALSE(list.Contains(other)) << other;
    }
    EXPECT_TRUE(list.Contains(std::string("20260305091500\x83\x65", 16)));
}

TEST(SendListTest, EmptyKeyIsAKeyLikeAnyOther) {
    SendList list;
    EXPECT_FALSE(list.Contains(""));
    list.Append("");
    EXPECT_TRUE(list.Contains(""));
}

// Short keys live inside the string object itself; the index must not go
// stale as the list grows (the sanitizer build catches a dangling view).
TEST(SendListTest, LookupStaysValidWhileTheListGrows) {
    SendList list;
    for (int i = 0; i < 5000; ++i) {
        list.Append(std::to_string(i));
    }
    for (int i = 0; i < 5000; i += 7) {
        EXPECT_TRUE(list.Contains(std::to_string(i))) << i;
    }
    // Keys run from 0 to 4999, so 5000 was never added.
    EXPECT_FALSE(list.Contains("5000"));
}

TEST(SendListTest, ClearAndAssignReplaceEverything) {
    SendList list;
    list.Append("old");
    list.Clear();
    EXPECT_FALSE(list.Contains("old"));
    EXPECT_TRUE(list.Empty());

    list.Append("old");
    // Assign drops the old key and takes the new ones in order, duplicates kept.
    list.Assign({"b", "a", "b"});
    EXPECT_FALSE(list.Contains("old"));
    EXPECT_TRUE(list.Contains("a"));
    EXPECT_EQ(InOrder(list), (std::vector<std::string>{"b", "a", "b"}));
}

}  // namespace

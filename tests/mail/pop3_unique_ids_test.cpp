// The UIDL listing reader: which lines give an id, which are left out, and
// that the way the content is cut into pieces never changes the answer.
#include "mail/Pop3UniqueIds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mail {
namespace {

struct UidlCase {
    const char* name;
    std::string content;
    std::vector<UniqueId> ids;
};

class UidlListing : public ::testing::TestWithParam<UidlCase> {};

// Parsing the whole content in one call must give exactly the expected ids, in the order the
// server listed them.
TEST_P(UidlListing, GivesTheValidEntriesInTheServersOrder) {
    EXPECT_EQ(ParseUidlReply(GetParam().content), GetParam().ids);
}

// Every cut of the content into two pieces, and byte by byte.
TEST_P(UidlListing, FedInPiecesGivesTheSameEntries) {
    // The same content goes through the incremental reader in two ways: split into two pieces at
    // every possible position, then one byte at a time.
    const std::string& content = GetParam().content;
    // The cut runs from 0 to size inclusive, so both an empty first piece and an empty second
    // piece are tried; for "1 a\n" that makes five readers. Each cut gets a fresh reader, so no
    // earlier cut's state carries over.
    for (std::size_t cut = 0; cut <= content.size(); ++cut) {
        UidlListReader reader;
        reader.Feed(std::string_view(content).substr(0, cut));
        reader.Feed(std::string_view(content).substr(cut));
        EXPECT_EQ(reader.Finish(), GetParam().ids) << "cut at " << cut;
    }
    UidlListReader reader;
    // One byte per Feed call splits every line end and every number, so the reader must carry a
    // partial line from one call to the next.
    for (const char c : content) {
        reader.Feed(std::string_view(&c, 1));
    }
    EXPECT_EQ(reader.Finish(), GetParam().ids);
}

// These two strings sit on either side of the longest id the SeventyBytesIsTheLongestId case
// expects to be accepted: the 70-byte id is kept and the 71-byte one is left out.
const std::string k70(70, 'a');
const std::string k71(71, 'a');

INSTANTIATE_TEST_SUITE_P(
    Pop3, UidlListing,
    ::testing::Values(
        UidlCase{"Rfc1939Example",
                 "1 whqtswO00WBw418f9t5JxYwZ\r\n2 QhdPYR:00WBw1Ph7x7\r\n",
                 {{1, "whqtswO00WBw418f9t5JxYwZ"}, {2, "QhdPYR:00WBw1Ph7x7"}}},
        UidlCase{"EmptyListing", "", {}},
        UidlCase{
            "ServerOrderIsKeptNotSorted", "7 g\r\n3 c\r\n5 e\r\n", {{7, "g"}, {3, "c"}, {5, "e"}}},
        UidlCase{"BareLfAndLastLineWithoutLineEnd", "1 a\n2 b", {{1, "a"}, {2, "b"}}},
        UidlCase{"BlanksAroundTheWordsAreTolerated", " 4\t \tx \r\n", {{4, "x"}}},
        UidlCase{"LeadingZerosReadAsTheNumber", "007 bond\r\n", {{7, "bond"}}},
        UidlCase{"EveryVisibleByteIsAnIdByte",
                 "1 !~\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}\r\n",
                 {{1, "!~\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}"}}},
        UidlCase{"SeventyBytesIsTheLongestId", "1 " + k70 + "\r\n2 " + k71 + "\r\n", {{1, k70}}},
        UidlCase{"SecondLineForANumberIsLeftOut",
                 "1 first\r\n2 b\r\n1 again\r\n1 first\r\n",
                 {{1, "first"}, {2, "b"}}},
        UidlCase{"NumberOutOfRangeIsLeftOut",
                 "0 zero\r\n-1 minus\r\n+2 plus\r\n2147483647 max\r\n2147483648 over\r\n"
                 "99999999999999999999 far\r\n",
                 {{2147483647, "max"}}},
        UidlCase{"MalformedLinesAreLeftOut",
                 "1\r\n2 \r\nx3 a\r\n4a b\r\n5 two words\r\n6 ctl\x01x\r\n7 del\x7fx\r\n"
                 "8 \xe3\x81\x82\r\n.\r\n+OK 9 late\r\n10 ok\r\n",
                 {{10, "ok"}}},
        UidlCase{"LineOverTheReadersCapIsSkippedWhole",
                 "1 a" + std::string(UidlListReader::kMaxLine, ' ') + "\r\n2 b\r\n",
                 {{2, "b"}}},
        UidlCase{
            "NulInsideALineSpoilsOnlyThatLine", std::string("1 a\0b\r\n2 c\r\n", 12), {{2, "c"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// ParseUidlLine takes one line whose line end the caller has already removed, so a trailing CR is
// treated as a bad byte and the line gives no id.
TEST(UidlLine, ReadsOneLineWithoutItsLineEnd) {
    EXPECT_EQ(ParseUidlLine("12 abc"), (UniqueId{12, "abc"}));
    EXPECT_EQ(ParseUidlLine("12 abc\r"), std::nullopt);  // the caller strips the line end
    EXPECT_EQ(ParseUidlLine(""), std::nullopt);
}

// Feeds kMaxEntries + 3 valid lines; the reader keeps only the first kMaxEntries, in order, so the
// last kept entry is the one numbered kMaxEntries.
TEST(UidlListReaderLimit, EntriesPastTheCapAreDropped) {
    UidlListReader reader;
    // Numbering starts at 1 because 0 is out of range and would be left out.
    for (std::size_t i = 1; i <= UidlListReader::kMaxEntries + 3; ++i) {
        reader.Feed(std::to_string(i) + " u" + std::to_string(i) + "\r\n");
    }
    const std::vector<UniqueId> ids = reader.Finish();
    ASSERT_EQ(ids.size(), UidlListReader::kMaxEntries);
    EXPECT_EQ(ids.back(), (UniqueId{static_cast<int>(UidlListReader::kMaxEntries),
                                    "u" + std::to_string(UidlListReader::kMaxEntries)}));
}

}  // namespace
}  // namespace mail

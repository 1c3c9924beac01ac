// Conversions of published test texts: the same Japanese text in three
// encodings, the whole JIS X 0208 table, and the conversion cases of nkf.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "jtext/jconvert.h"
#include "tests/jtext/test_support.h"

namespace jtext {
namespace {

using test::FromHex;
using test::ReadTestData;
using test::ToHex;
using test::WithRomanReturn;

class ParallelTextTest : public testing::Test {
protected:
    const std::string sjis_ = ReadTestData("charset/gmime-japanese.shift_jis.txt");
    const std::string jis_ = ReadTestData("charset/gmime-japanese.iso-2022-jp.txt");
};

TEST_F(ParallelTextTest, DetectsEachEncoding) {
    EXPECT_EQ(DetectJCode(sjis_), kJCodeSjis);
    EXPECT_EQ(DetectJCode(jis_), kJCodeJis);
}

TEST_F(ParallelTextTest, ConvertsBothWays) {
    EXPECT_EQ(ConvertJCode(jis_, kJCodeSjis), sjis_);
    EXPECT_EQ(ConvertJCode(sjis_, kJCodeJis), WithRomanReturn(jis_));
    const std::string euc = ConvertJCode(sjis_, kJCodeEuc);
    EXPECT_EQ(DetectJCode(euc), kJCodeEuc);
    EXPECT_EQ(ConvertJCode(euc, kJCodeSjis), sjis_);
    EXPECT_EQ(JisToEuc(jis_), euc);
}

// Every JIS X 0208 character as EUC-JP, 32 to a line after an ASCII label.
class JisX0208TableTest : public testing::Test {
protected:
    const std::string euc_ = ReadTestData("charset/encode-jisx0208.euc-jp.txt");
};

TEST_F(JisX0208TableTest, RoundTripsThroughEveryEncoding) {
    const std::string sjis = EucToSjis(euc_);
    const std::string jis = EucToJis(euc_);
    EXPECT_EQ(SjisToEuc(sjis), euc_);
    EXPECT_EQ(JisToEuc(jis), euc_);
    EXPECT_EQ(JisToSjis(jis), sjis);
    EXPECT_EQ(SjisToJis(sjis), jis);  // the table ends with a line break
    EXPECT_EQ(JisToEuc(SjisToJis(sjis)), euc_);
}

TEST_F(JisX0208TableTest, ConvertJCodeDetectsAndConverts) {
    EXPECT_EQ(DetectJCode(euc_), kJCodeEuc);
    const std::string sjis = ConvertJCode(euc_, kJCodeSjis);
    EXPECT_EQ(DetectJCode(sjis), kJCodeSjis);
    EXPECT_EQ(ConvertJCode(sjis, kJCodeEuc), euc_);
}

// The JIS X 0201 katakana table as EUC-JP: half-width in EUC-JP and Shift_JIS,
// full-width once in JIS.
TEST(JisX0201TableTest, HalfKanaStayHalfWidthOutsideJis) {
    const std::string euc = ReadTestData("charset/encode-jisx0201.euc-jp.txt");
    const std::string sjis = EucToSjis(euc);
    EXPECT_EQ(sjis.size() + std::count(euc.begin(), euc.end(), '\x8E'), euc.size());
    EXPECT_EQ(SjisToEuc(sjis), euc);
    // the table ends with a line break, so both end in single-byte mode
    EXPECT_EQ(SjisToJis(sjis), EucToJis(euc));
}

// One conversion case of nkf's own test suite: input, the nkf option naming
// the target (-j, -s or -e) and the expected output. Only the cases whose
// expected output our conversions also define are kept in the data file.
struct NkfCase {
    std::string id;
    std::string label;
    std::string option;
    std::string input;
    std::string expected;

    friend void PrintTo(const NkfCase& c, std::ostream* os) { *os << c.id << " " << c.label; }
};

std::vector<NkfCase> LoadNkfCases() {
    std::istringstream file(ReadTestData("nkf/nkf_conversion_cases.tsv"));
    std::vector<NkfCase> cases;
    std::string line;
    std::getline(file, line);  // column names
    while (std::getline(file, line)) {
        std::vector<std::string> fields;
        std::istringstream columns(line);
        for (std::string field; std::getline(columns, field, '\t');) {
            fields.push_back(field);
        }
        if (fields.size() >= 6) {
            cases.push_back(
                {fields[0], fields[2], fields[3], FromHex(fields[4]), FromHex(fields[5])});
        }
    }
    return cases;
}

int TargetOf(const std::string& option) {
    return option == "-j" ? kJCodeJis : option == "-s" ? kJCodeSjis : kJCodeEuc;
}

class NkfCaseTest : public testing::TestWithParam<NkfCase> {};

TEST_P(NkfCaseTest, ConvertJCodeMatchesNkf) {
    const NkfCase& c = GetParam();
    const int target = TargetOf(c.option);
    // nkf returns to ASCII with ESC ( B where we write ESC ( J; text already
    // in the target comes back untouched.
    const bool converted = target == kJCodeJis && DetectJCode(c.input) != kJCodeJis;
    const std::string expected = converted ? WithRomanReturn(c.expected) : c.expected;
    EXPECT_EQ(ToHex(ConvertJCode(c.input, target)), ToHex(expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, NkfCaseTest, testing::ValuesIn(LoadNkfCases()),
                         [](const auto& info) { return "Case" + info.param.id; });

TEST(NkfCaseFileTest, HoldsCasesForEveryDirection) {
    const std::vector<NkfCase> cases = LoadNkfCases();
    for (const char* option : {"-j", "-s", "-e"}) {
        EXPECT_GE(std::count_if(cases.begin(), cases.end(),
                                [&](const NkfCase& c) { return c.option == option; }),
                  3)
            << option;
    }
}

}  // namespace
}  // namespace jtext

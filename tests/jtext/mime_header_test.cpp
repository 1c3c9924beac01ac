/*
 * Table checks of EncodeMimeHeader on Shift_JIS header text. ASCII passes through, and each run of
 * double-byte characters becomes one ISO-2022-JP B-encoded word, written in place with no spaces
 * added. ASCII spaces and half-width kana end a run and stay raw.
 */
#include <gtest/gtest.h>

#include <string>

#include "jtext/jconvert.h"

namespace jtext {
namespace {

struct HeaderCase {
    const char* name;
    std::string text;
    std::string expected;

    // Only the name is printed, keeping raw Shift_JIS out of gtest's parameter output.
    friend void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }
};

class EncodeMimeHeaderTest : public testing::TestWithParam<HeaderCase> {};

TEST_P(EncodeMimeHeaderTest, Encodes) {
    EXPECT_EQ(EncodeMimeHeader(GetParam().text), GetParam().expected);
}

const std::string kNihon = "\x93\xFA\x96\x7B";  // 日本
// The word kNihon encodes to, reused so that cases differ only in what surrounds the run.
const std::string kNihonWord = "=?ISO-2022-JP?B?GyRCRnxLXBsoSg==?=";

// A full-width space 81 40 stays inside a run, unlike an ASCII space. An encoded word left open at
// the end gets ?= appended, a closed one is untouched, and a lone lead byte at the very end is
// dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, EncodeMimeHeaderTest,
    testing::Values(
        HeaderCase{"Empty", "", ""},
        HeaderCase{"AsciiAddress", "taro@example.co.jp", "taro@example.co.jp"},
        HeaderCase{"ForwardSubject", "Fw: \x8C\x8F\x96\xBC",
                   "Fw: =?ISO-2022-JP?B?GyRCN29MPhsoSg==?="},
        HeaderCase{"NotificationSubjectIsOneWord",
                   "\x81\x79\x83\x81\x81\x5B\x83\x8B\x8E\xF3\x90\x4D\x92\xCA\x92\x6D\x81\x7A"
                   "\x83\x65\x83\x58\x83\x67",
                   "=?ISO-2022-JP?B?GyRCIVolYSE8JWs8dT8uRExDTiFbJUYlOSVIGyhK?="},
        HeaderCase{"NoSpaceAroundWord", "abc" + kNihon + "def", "abc" + kNihonWord + "def"},
        HeaderCase{"SpaceSplitsRuns", kNihon + " \x8C\xEA",
                   kNihonWord + " =?ISO-2022-JP?B?GyRCOGwbKEo=?="},
        HeaderCase{"HalfKanaStayRaw", "\xB6\xB7" + kNihon, "\xB6\xB7" + kNihonWord},
        HeaderCase{"HalfKanaSplitsRuns", "\x93\xFA\xB1\x96\x7B",
                   "=?ISO-2022-JP?B?GyRCRnwbKEo=?=\xB1=?ISO-2022-JP?B?GyRCS1wbKEo=?="},
        HeaderCase{"FullWidthSpaceIsPartOfRun", "\x81\x40" + kNihon,
                   "=?ISO-2022-JP?B?GyRCISFGfEtcGyhK?="},
        HeaderCase{"UnclosedWordGetsClosed", "Re: =?ISO-2022-JP?B?GyRC",
                   "Re: =?ISO-2022-JP?B?GyRC?="},
        HeaderCase{"ClosedWordLeftAlone",
                   "=?ISO-2022-JP?B?GyRCRnwbKEo=?=", "=?ISO-2022-JP?B?GyRCRnwbKEo=?="},
        HeaderCase{"FinalLeadByteDroppedAfterAscii", "abc\x82", "abc"},
        HeaderCase{"FinalLeadByteDroppedAfterRun", kNihon + "\x82", kNihonWord},
        HeaderCase{"OnlyLeadByte", "\x82", ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace jtext

#include "jtext/charset_names.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "jtext/ascii.h"

namespace jtext {
namespace {

struct CharsetName {
    std::string_view name;  // lower case
    CharsetFamily family;
};

// The IANA names and aliases, the names mail programs have written for these
// codes in practice, and the labels of the Japanese mobile carriers' Shift_JIS
// variants (emoji in the user-defined area, the rest plain code page 932).
constexpr CharsetName kCharsetNames[] = {
    {"us-ascii", CharsetFamily::kAscii},
    {"ascii", CharsetFamily::kAscii},
    {"ansi_x3.4-1968", CharsetFamily::kAscii},
    {"iso-2022-jp", CharsetFamily::kIso2022Jp},
    {"csiso2022jp", CharsetFamily::kIso2022Jp},
    {"euc-jp", CharsetFamily::kEucJp},
    {"x-euc-jp", CharsetFamily::kEucJp},
    {"eucjp", CharsetFamily::kEucJp},
    {"cseucpkdfmtjapanese", CharsetFamily::kEucJp},
    {"shift_jis", CharsetFamily::kShiftJis},
    {"shift-jis", CharsetFamily::kShiftJis},
    {"x-sjis", CharsetFamily::kShiftJis},
    {"sjis", CharsetFamily::kShiftJis},
    {"ms_kanji", CharsetFamily::kShiftJis},
    {"csshiftjis", CharsetFamily::kShiftJis},
    {"windows-31j", CharsetFamily::kShiftJis},
    {"cp932", CharsetFamily::kShiftJis},
    {"ms932", CharsetFamily::kShiftJis},
    {"x-ms-cp932", CharsetFamily::kShiftJis},
    {"x-sjis-docomo", CharsetFamily::kShiftJis},
    {"x-sjis-kddi", CharsetFamily::kShiftJis},
    {"x-sjis-softbank", CharsetFamily::kShiftJis},
};

}  // namespace

CharsetFamily CharsetFamilyOf(std::string_view name) {
    const std::string lower = AsciiLower(name);
    const auto* found = std::find_if(std::begin(kCharsetNames), std::end(kCharsetNames),
                                     [&](const CharsetName& entry) { return entry.name == lower; });
    return found == std::end(kCharsetNames) ? CharsetFamily::kOther : found->family;
}

}  // namespace jtext

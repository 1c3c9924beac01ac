#include <cstddef>

#include "jtext/jconvert.h"
#include "jtext/sjis_lead_byte.h"

namespace jtext {
namespace {

constexpr std::string_view kWordStart = "=?ISO-2022-JP?B?";
constexpr std::string_view kWordEnd = "?=";

void AppendEncodedWord(std::string& out, std::string_view run) {
    out += kWordStart;
    out += Base64Encode(SjisToJis(run));
    out += kWordEnd;
}

}  // namespace

// A lead byte that is the last byte of the text has no second byte: it names
// no character, and left in place it would put a raw 8-bit byte into a header
// that must be 7-bit, so it is dropped as if the text ended before it.
std::string EncodeMimeHeader(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    std::size_t singleStart = 0;  // start of the pending single-byte part
    std::size_t runStart = 0;     // start of the pending double-byte run
    bool inRun = false;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        if (IsSjisLeadByte(text[i])) {
            if (i + 1 >= n) {
                break;
            }
            if (!inRun) {
                out.append(text, singleStart, i - singleStart);
                runStart = i;
                inRun = true;
            }
            i += 2;
        } else {
            if (inRun) {
                AppendEncodedWord(out, text.substr(runStart, i - runStart));
                singleStart = i;
                inRun = false;
            }
            ++i;
        }
    }
    const std::size_t end = i;  // n, or the position of a dropped final lead byte
    if (inRun) {
        AppendEncodedWord(out, text.substr(runStart, end - runStart));
    } else {
        out.append(text, singleStart, end - singleStart);
    }
    if (out.find(kWordStart) != std::string::npos && out.find(kWordEnd) == std::string::npos) {
        out += kWordEnd;
    }
    return out;
}

}  // namespace jtext

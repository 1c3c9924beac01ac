#include "core/BodyTexts.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "jtext/charset.h"
#include "jtext/jconvert.h"
#include "mail/Message.h"

namespace {

constexpr int kShiftJis = 5;

// Charset names (lower case) whose text the Japanese code detection handles.
constexpr std::array<std::string_view, 19> kDetectedCharsets = {
    "iso-2022-jp",    "csiso2022jp", "euc-jp", "x-euc-jp",   "eucjp",    "cseucpkdfmtjapanese",
    "shift_jis",      "shift-jis",   "x-sjis", "sjis",       "ms_kanji", "csshiftjis",
    "windows-31j",    "cp932",       "ms932",  "x-ms-cp932", "us-ascii", "ascii",
    "ansi_x3.4-1968",
};

std::string Lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    });
    return lower;
}

// True for the charsets whose text the Japanese code detection handles, and
// for text without a declared charset.
bool ByDetection(const std::string& charset) {
    return charset.empty() || std::find(kDetectedCharsets.begin(), kDetectedCharsets.end(),
                                        Lower(charset)) != kDetectedCharsets.end();
}

// The text's lines, each ended by CR LF, whatever break the text used.
std::string WithCrLfLines(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 32 + 2);
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t brk = text.find_first_of("\r\n", pos);
        if (brk == std::string_view::npos) {
            out.append(text.substr(pos)).append("\r\n");
            break;
        }
        out.append(text.substr(pos, brk - pos)).append("\r\n");
        pos = brk + 1;
        if (text[brk] == '\r' && pos < text.size() && text[pos] == '\n') {
            ++pos;
        }
    }
    return out;
}

// `text` from `charset` to CP932; what CP932 cannot hold becomes the geta
// mark. Throws jtext::UnknownCharset for a name iconv does not know.
std::string FromCharset(std::string_view text, const std::string& charset) {
    return jtext::ConvertCharset(text, charset, "CP932", jtext::kGetaMark);
}

// `text` in Shift_JIS; `prepare` puts it into the form the entry takes.
template <typename Prepare>
std::string ToShiftJis(std::string_view text, const std::string& charset, Prepare prepare) {
    if (!ByDetection(charset)) {
        try {
            return prepare(FromCharset(text, charset));
        } catch (const jtext::UnknownCharset&) {
            // A name iconv does not know: let the detection guess, as for
            // undeclared text.
        }
    }
    return jtext::ConvertJCode(prepare(text), kShiftJis);
}

}  // namespace

std::vector<std::string> BodyTexts(const mail::Message& message) {
    std::vector<std::string> texts;
    if (!message.parts.empty()) {
        for (const mail::MessagePart& part : message.parts) {
            if (part.isText) {
                texts.push_back(ToShiftJis(part.content, part.charset, WithCrLfLines));
            }
        }
        return texts;
    }
    texts.reserve(message.bodyLines.size());
    for (const std::string& line : message.bodyLines) {
        texts.push_back(ToShiftJis(line, message.bodyCharset,
                                   [](std::string_view text) { return std::string(text); }));
    }
    return texts;
}

#include "app/BodyTexts.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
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

// Owns one iconv descriptor to CP932.
class ToCp932 {
public:
    explicit ToCp932(const std::string& from) : cd_(iconv_open("CP932", from.c_str())) {}
    ~ToCp932() {
        if (Open()) {
            iconv_close(cd_);
        }
    }
    ToCp932(const ToCp932&) = delete;
    ToCp932& operator=(const ToCp932&) = delete;

    [[nodiscard]] bool Open() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // The whole text in one run; nothing at the first sequence that is
    // invalid or has no CP932 form.
    [[nodiscard]] std::optional<std::string> Convert(std::string_view text) {
        std::string out(text.size() + 16, '\0');
        char* in = const_cast<char*>(text.data());
        std::size_t inLeft = text.size();
        std::size_t done = 0;
        for (bool flushed = false; !flushed;) {
            char* outPtr = out.data() + done;
            std::size_t outLeft = out.size() - done;
            // Once the input is used up, a call without input writes what a
            // stateful charset still owes.
            const bool flushing = inLeft == 0;
            const std::size_t rc = flushing ? iconv(cd_, nullptr, nullptr, &outPtr, &outLeft)
                                            : iconv(cd_, &in, &inLeft, &outPtr, &outLeft);
            done = out.size() - outLeft;
            if (rc != static_cast<std::size_t>(-1)) {
                flushed = flushing;
            } else if (errno == E2BIG) {
                out.resize(out.size() * 2);
            } else {
                return std::nullopt;
            }
        }
        out.resize(done);
        return out;
    }

private:
    iconv_t cd_;
};

// `text` from `charset` to CP932. Mail is almost always clean, and one
// direct run is several times faster than the conversion that replaces
// every bad or unmappable character with a geta mark, which is kept for the
// text that needs it.
std::string FromCharset(std::string_view text, const std::string& charset) {
    ToCp932 direct(charset);
    if (!direct.Open()) {
        throw jtext::UnknownCharset(charset);
    }
    if (auto converted = direct.Convert(text)) {
        return std::move(*converted);
    }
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

std::vector<std::string> BodyTexts(const mail::Message& message, const std::string& bodyCharset) {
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
        texts.push_back(
            ToShiftJis(line, bodyCharset, [](std::string_view text) { return std::string(text); }));
    }
    return texts;
}

#include "core/pass/BodyTexts.h"

#include <string_view>

#include "jtext/charset.h"
#include "jtext/charset_names.h"
#include "jtext/jconvert.h"
#include "jtext/lines.h"
#include "mail/Message.h"

namespace {

constexpr int kShiftJis = 5;

// True for the charsets whose text the Japanese code detection handles (the
// three Japanese codes and ASCII, which JIS mail is often labelled), and for
// text without a declared charset.
bool ByDetection(const std::string& charset) {
    return charset.empty() || jtext::CharsetFamilyOf(charset) != jtext::CharsetFamily::kOther;
}

// The text's lines, each ended by CR LF, whatever break the text used.
std::string WithCrLfLines(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 32 + 2);
    jtext::ForEachLine(text,
                       [&](const jtext::TextLine& line) { out.append(line.text).append("\r\n"); });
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

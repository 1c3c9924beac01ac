#include "platform/SjisText.h"

#include <QStringDecoder>

#include "jtext/charset.h"
#include "jtext/sjis_lead_byte.h"

namespace sjis {
namespace {

const std::string kCp932 = "CP932";
const std::string kUtf8 = "UTF-8";

// A byte that is not part of a valid CP932 character is kept as one private
// use character, U+F700 + the byte, so that a value read from a file goes
// back to the file unchanged. CP932's own private use area (user-defined
// characters) lies at U+E000..U+E757, apart from this one.
constexpr char16_t kRawByteBase = 0xF700;

std::optional<std::string> Strict(std::string_view text, const std::string& from,
                                  const std::string& to) {
    return jtext::ConvertCharsetStrict(text, from, to);
}

// The slow path for text with invalid bytes: one character at a time.
QString ToUnicodeByCharacter(std::string_view cp932) {
    QString result;
    std::size_t pos = 0;
    while (pos < cp932.size()) {
        const auto byte = static_cast<unsigned char>(cp932[pos]);
        // 0xFD-0xFF are no lead bytes: CP932 has no character that starts
        // with one, so such a byte is kept alone, whichever byte follows.
        const std::size_t length = jtext::IsSjisLeadByte(byte) && pos + 1 < cp932.size() ? 2 : 1;
        if (auto utf8 = Strict(cp932.substr(pos, length), kCp932, kUtf8)) {
            result += QString::fromStdString(*utf8);
            pos += length;
        } else {
            result += QChar(char16_t(kRawByteBase + byte));
            pos += 1;
        }
    }
    return result;
}

bool IsRawByte(QChar c) {
    return c.unicode() >= kRawByteBase && c.unicode() <= kRawByteBase + 0xFF;
}

std::optional<std::string> FromUnicodeRun(const QString& run) {
    const QByteArray utf8 = run.toUtf8();
    return Strict(std::string_view(utf8.constData(), std::size_t(utf8.size())), kUtf8, kCp932);
}

// A surrogate without its partner is no character at all; Qt's UTF-8 encoder
// would turn it into "?".
bool HasLoneSurrogate(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
        } else if (text[i].isSurrogate()) {
            return true;
        }
    }
    return false;
}

// Converts text that may hold raw-byte characters; nothing when a character
// has no CP932 form.
std::optional<std::string> FromUnicodeText(const QString& text) {
    if (HasLoneSurrogate(text)) {
        return std::nullopt;
    }
    std::string result;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !IsRawByte(text[i])) {
            continue;
        }
        auto run = FromUnicodeRun(text.mid(start, i - start));
        if (!run) {
            return std::nullopt;
        }
        result += *run;
        if (i < text.size()) {
            result += char(text[i].unicode() - kRawByteBase);
        }
        start = i + 1;
    }
    return result;
}

}  // namespace

QString ToUnicode(std::string_view cp932) {
    if (auto utf8 = Strict(cp932, kCp932, kUtf8)) {
        return QString::fromStdString(*utf8);
    }
    // Only the lines that hold an invalid byte take the slow path, so a long
    // log with one bad line still loads quickly.
    QString result;
    std::size_t start = 0;
    while (start <= cp932.size()) {
        std::size_t end = cp932.find('\n', start);
        end = end == std::string_view::npos ? cp932.size() : end + 1;
        const std::string_view line = cp932.substr(start, end - start);
        if (auto utf8 = Strict(line, kCp932, kUtf8)) {
            result += QString::fromStdString(*utf8);
        } else {
            result += ToUnicodeByCharacter(line);
        }
        if (end == cp932.size()) {
            break;
        }
        start = end;
    }
    return result;
}

bool IsStorable(const QString& text) {
    return FromUnicodeText(text).has_value();
}

std::string FromUnicode(const QString& text, const QString& fieldName, QWidget* field) {
    auto converted = FromUnicodeText(text);
    if (!converted) {
        const QString message =
            QStringLiteral("「%1」に使用できない文字が含まれています.").arg(fieldName);
        throw UnstorableText(message.toStdString(), field);
    }
    return std::move(*converted);
}

std::string FromUnicodeOrGeta(const QString& text) {
    if (auto converted = FromUnicodeText(text)) {
        return std::move(*converted);
    }
    const QByteArray utf8 = text.toUtf8();
    return jtext::ConvertCharset(std::string_view(utf8.constData(), std::size_t(utf8.size())),
                                 "UTF-8", "CP932", jtext::kGetaMark);
}

QString ErrorText(const std::exception& error) {
    const std::string_view text = error.what();
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString decoded = utf8.decode(QByteArrayView(text.data(), qsizetype(text.size())));
    if (!utf8.hasError()) {
        return decoded;
    }
    return ToUnicode(text);
}

}  // namespace sjis

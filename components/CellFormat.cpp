/*
 * Turns grid cell text into display text: text made only of digits, '+', '-' and '.' is parsed
 * with std::from_chars and handed to FormatFloat, any other text goes to FormatMaskText, and a
 * parse failure returns the text unchanged. ParseInteger reads a signed decimal int on its own,
 * checking the running magnitude against the int range.
 */
#include "components/CellFormat.h"

#include <charconv>
#include <limits>

namespace {

bool IsNumberText(const QString& text) {
    for (const QChar c : text) {
        if (!((c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.')) {
            return false;
        }
    }
    // Empty text is not a number, so it goes through the mask.
    return !text.isEmpty();
}

std::optional<double> ParseNumber(const QString& text) {
    QByteArray bytes = text.toLatin1();
    // from_chars rejects a leading '+', so one is dropped, but "+-1" or "++1" keep it and fail.
    if (bytes.startsWith('+') && bytes.size() > 1 && bytes.at(1) != '-' && bytes.at(1) != '+') {
        bytes.remove(0, 1);
    }
    double value = 0;
    const char* end = bytes.constData() + bytes.size();
    const auto [stop, error] = std::from_chars(bytes.constData(), end, value);
    if (error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

QString FormatCell(const QString& text, const QString& mask) {
    if (IsNumberText(text)) {
        const std::optional<double> number = ParseNumber(text);
        return number ? FormatFloat(mask, *number) : text;
    }
    return FormatMaskText(mask, text);
}

std::optional<int> ParseInteger(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == u' ') {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    if (i == text.size()) {
        return std::nullopt;
    }
    long long magnitude = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        magnitude = magnitude * 10 + (c.unicode() - u'0');
        // The bound is INT_MAX + 1 so that "-2147483648" survives, and the check below rejects
        // that magnitude when positive; checking per digit keeps long long from overflowing.
        if (magnitude > static_cast<long long>(std::numeric_limits<int>::max()) + 1) {
            return std::nullopt;
        }
    }
    const long long number = negative ? -magnitude : magnitude;
    if (number > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(number);
}

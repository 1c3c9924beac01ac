#include "components/CellFormat.h"

#include <QStringList>

#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// ---- number formats ----

struct NumberToken {
    enum Kind { ZeroDigit, OptionalDigit, Point, Literal } kind;
    QString text;  // for Literal
};

struct NumberSection {
    std::vector<NumberToken> tokens;
    bool grouping = false;
    int intPlaceholders = 0;
    int fracPlaceholders = 0;
    int minIntDigits = 0;
    int minFracDigits = 0;
};

QStringList SplitSections(const QString& format) {
    QStringList sections{QString()};
    QChar quote;
    for (const QChar c : format) {
        if (!quote.isNull()) {
            quote = c == quote ? QChar() : quote;
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u';') {
            sections.append(QString());
            continue;
        }
        sections.last().append(c);
    }
    return sections;
}

NumberSection ParseSection(const QString& format) {
    NumberSection section;
    bool afterPoint = false;
    int firstIntZero = -1;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == u'"' || c == u'\'') {
            const qsizetype end = format.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? format.size() : end;
            section.tokens.push_back({NumberToken::Literal, format.mid(i + 1, stop - i - 1)});
            i = stop;
        } else if (c == u'0' || c == u'#') {
            const auto kind = c == u'0' ? NumberToken::ZeroDigit : NumberToken::OptionalDigit;
            section.tokens.push_back({kind, {}});
            if (afterPoint) {
                ++section.fracPlaceholders;
                if (c == u'0') {
                    section.minFracDigits = section.fracPlaceholders;
                }
            } else {
                if (c == u'0' && firstIntZero < 0) {
                    firstIntZero = section.intPlaceholders;
                }
                ++section.intPlaceholders;
            }
        } else if (c == u'.' && !afterPoint) {
            afterPoint = true;
            section.tokens.push_back({NumberToken::Point, {}});
        } else if (c == u',' && !afterPoint) {
            section.grouping = true;
        } else {
            section.tokens.push_back({NumberToken::Literal, QString(c)});
        }
    }
    if (firstIntZero >= 0) {
        section.minIntDigits = section.intPlaceholders - firstIntZero;
    }
    return section;
}

struct Digits {
    QString integer;   // without leading zeros beyond the minimum
    QString fraction;  // without trailing zeros beyond the minimum
};

// The magnitude rounded half away from zero to the section's fraction
// placeholders; nothing when it is too large to scale.
std::optional<Digits> RoundedDigits(double magnitude, const NumberSection& section) {
    const double scaled = std::round(magnitude * std::pow(10.0, section.fracPlaceholders));
    if (!std::isfinite(scaled)) {
        return std::nullopt;
    }
    QString all = QString::number(scaled, 'f', 0);
    const int frac = section.fracPlaceholders;
    if (all.size() <= frac) {
        all = QString(frac + 1 - all.size(), u'0') + all;
    }
    Digits digits{all.left(all.size() - frac), all.right(frac)};
    while (digits.integer.startsWith(u'0')) {
        digits.integer.remove(0, 1);
    }
    if (digits.integer.size() < section.minIntDigits) {
        digits.integer.prepend(QString(section.minIntDigits - digits.integer.size(), u'0'));
    }
    while (digits.fraction.size() > section.minFracDigits && digits.fraction.endsWith(u'0')) {
        digits.fraction.chop(1);
    }
    return digits;
}

void AppendIntegerDigit(QString& out, const NumberSection& section, const QString& integer,
                        qsizetype index) {
    out.append(integer.at(index));
    const qsizetype remaining = integer.size() - 1 - index;
    if (section.grouping && remaining > 0 && remaining % 3 == 0) {
        out.append(u',');
    }
}

QString Render(const NumberSection& section, const Digits& digits) {
    QString out;
    const qsizetype intCount = digits.integer.size();
    int intSeen = 0;
    int fracSeen = 0;
    for (const NumberToken& token : section.tokens) {
        switch (token.kind) {
            case NumberToken::Literal:
                out.append(token.text);
                break;
            case NumberToken::Point:
                if (section.intPlaceholders == 0) {
                    for (qsizetype i = 0; i < intCount; ++i) {
                        AppendIntegerDigit(out, section, digits.integer, i);
                    }
                }
                if (!digits.fraction.isEmpty()) {
                    out.append(u'.');
                }
                break;
            case NumberToken::ZeroDigit:
            case NumberToken::OptionalDigit:
                if (intSeen < section.intPlaceholders) {
                    const qsizetype index = intCount - section.intPlaceholders + intSeen;
                    const qsizetype from = intSeen == 0 ? 0 : index;
                    for (qsizetype i = std::max<qsizetype>(from, 0); i <= index; ++i) {
                        AppendIntegerDigit(out, section, digits.integer, i);
                    }
                    ++intSeen;
                } else {
                    if (fracSeen < digits.fraction.size()) {
                        out.append(digits.fraction.at(fracSeen));
                    }
                    ++fracSeen;
                }
                break;
        }
    }
    return out;
}

// ---- edit masks ----

struct EditMask {
    QString mask;
    bool saveLiterals = true;
    QChar blank = u'_';
};

EditMask ParseEditMask(const QString& editMask) {
    QStringList fields{QString()};
    for (qsizetype i = 0; i < editMask.size(); ++i) {
        const QChar c = editMask.at(i);
        if (c == u'\\' && i + 1 < editMask.size()) {
            fields.last().append(c).append(editMask.at(++i));
        } else if (c == u';') {
            fields.append(QString());
        } else {
            fields.last().append(c);
        }
    }
    EditMask parsed;
    parsed.mask = fields.at(0);
    if (fields.size() > 1) {
        parsed.saveLiterals = fields.at(1) != QStringLiteral("0");
    }
    if (fields.size() > 2 && !fields.at(2).isEmpty()) {
        parsed.blank = fields.at(2).at(0);
    }
    return parsed;
}

bool IsPlaceholder(QChar c) {
    return QStringLiteral("09#LlAaCc").contains(c);
}

bool Fits(QChar placeholder, QChar c) {
    switch (placeholder.unicode()) {
        case u'0':
        case u'9':
            return c >= u'0' && c <= u'9';
        case u'#':
            return (c >= u'0' && c <= u'9') || c == u'+' || c == u'-';
        case u'L':
        case u'l':
            return c.isLetter();
        case u'A':
        case u'a':
            return c.isLetterOrNumber();
        default:
            return true;
    }
}

enum class CaseShift { None, Upper, Lower };

QChar Shifted(QChar c, CaseShift shift) {
    switch (shift) {
        case CaseShift::Upper:
            return c.toUpper();
        case CaseShift::Lower:
            return c.toLower();
        case CaseShift::None:
            break;
    }
    return c;
}

bool IsNumberText(const QString& text) {
    for (const QChar c : text) {
        if (!((c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.')) {
            return false;
        }
    }
    return !text.isEmpty();
}

std::optional<double> ParseNumber(const QString& text) {
    QByteArray bytes = text.toLatin1();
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

QString FormatFloat(const QString& format, double value) {
    const QStringList sections = SplitSections(format);
    if (format.isEmpty() || !std::isfinite(value)) {
        return QString::number(value, 'g', 15);
    }
    bool negative = value < 0;
    NumberSection section = ParseSection(sections.at(0));
    if (negative && sections.size() > 1 && !sections.at(1).isEmpty()) {
        section = ParseSection(sections.at(1));
        negative = false;
    }
    std::optional<Digits> digits = RoundedDigits(std::fabs(value), section);
    if (!digits) {
        return QString::number(value, 'g', 15);
    }
    const bool zero = digits->integer.count(u'0') == digits->integer.size() &&
                      digits->fraction.count(u'0') == digits->fraction.size();
    if (zero) {
        negative = false;
        if (sections.size() > 2 && !sections.at(2).isEmpty()) {
            section = ParseSection(sections.at(2));
            digits = RoundedDigits(0.0, section);
        }
    }
    const QString body = Render(section, *digits);
    return negative ? QStringLiteral("-") + body : body;
}

QString FormatMaskText(const QString& editMask, const QString& value) {
    const EditMask parsed = ParseEditMask(editMask);
    QString out;
    qsizetype next = 0;
    CaseShift shift = CaseShift::None;
    const QString& mask = parsed.mask;
    for (qsizetype i = 0; i < mask.size(); ++i) {
        QChar m = mask.at(i);
        if (m == u'<' && i + 1 < mask.size() && mask.at(i + 1) == u'>') {
            shift = CaseShift::None;
            ++i;
            continue;
        }
        if (m == u'>' || m == u'<') {
            shift = m == u'>' ? CaseShift::Upper : CaseShift::Lower;
            continue;
        }
        if (m == u'!') {
            continue;
        }
        const bool escaped = m == u'\\' && i + 1 < mask.size();
        if (escaped) {
            m = mask.at(++i);
        }
        if (escaped || !IsPlaceholder(m)) {
            const QChar literal = !escaped && m == u'_' ? QChar(u' ') : m;
            if (parsed.saveLiterals && next < value.size() && value.at(next) == literal) {
                ++next;
            }
            out.append(literal);
            continue;
        }
        if (next < value.size()) {
            const QChar c = value.at(next++);
            out.append(Fits(m, c) ? Shifted(c, shift) : parsed.blank);
        } else {
            out.append(parsed.blank);
        }
    }
    return out;
}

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

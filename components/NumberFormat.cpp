// Number formats: FormatFloat (notations in CellFormat.h).

#include <QStringList>

#include <cmath>
#include <optional>
#include <vector>

#include "components/CellFormat.h"

namespace {

struct NumberToken {
    enum Kind { ZeroDigit, OptionalDigit, Point, Literal } kind;
    QString text;  // for Literal
};

// One parsed format section; the counts are taken from the placeholders only, never from literals
// or commas.
struct NumberSection {
    std::vector<NumberToken> tokens;
    bool grouping = false;
    int intPlaceholders = 0;
    int fracPlaceholders = 0;
    // Digits the integer part keeps even when they are zeros: from the first '0' placeholder to
    // the point, so "#,#00.0#" gives 2.
    int minIntDigits = 0;
    // Position of the last '0' after the point, so "0.#0" gives 2 and "0.0#" gives 1.
    int minFracDigits = 0;
};

// Splits on ';' outside quotes; the quotes stay in the section text for ParseSection, and
// "0;\"a;b\"" gives two sections. There is always at least one section.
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
            // The quoted text without its quotes; an unclosed quote runs to the end of the
            // section.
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
    // Example: 0.05 with two fraction placeholders scales to 5, which is padded to "005" and split
    // into integer "0" and fraction "05".
    QString all = QString::number(scaled, 'f', 0);
    const int frac = section.fracPlaceholders;
    if (all.size() <= frac) {
        all = QString(frac + 1 - all.size(), u'0') + all;
    }
    Digits digits{all.left(all.size() - frac), all.right(frac)};
    // Leading zeros go, and only minIntDigits zeros come back, so "#.##" shows 0.05 as ".05" and
    // "0.##" as "0.05".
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

// Writes one integer digit and, when grouping, a comma whenever a multiple of three digits still
// follows: "1234567" becomes "1,234,567".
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
                // With no integer placeholder, as in ".00", the whole integer part is written just
                // before the point.
                if (section.intPlaceholders == 0) {
                    for (qsizetype i = 0; i < intCount; ++i) {
                        AppendIntegerDigit(out, section, digits.integer, i);
                    }
                }
                // The point is dropped when the trimmed fraction is empty, e.g. 3 with "0.##"
                // gives "3".
                if (!digits.fraction.isEmpty()) {
                    out.append(u'.');
                }
                break;
            case NumberToken::ZeroDigit:
            case NumberToken::OptionalDigit:
                if (intSeen < section.intPlaceholders) {
                    // The first placeholder writes every surplus leading digit and the rest one
                    // digit each: "12345" under "###" gives "123", "4", "5". When the integer is
                    // shorter, index is negative and that placeholder writes nothing.
                    const qsizetype index = intCount - section.intPlaceholders + intSeen;
                    const qsizetype from = intSeen == 0 ? 0 : index;
                    for (qsizetype i = std::max<qsizetype>(from, 0); i <= index; ++i) {
                        AppendIntegerDigit(out, section, digits.integer, i);
                    }
                    ++intSeen;
                } else {
                    // Fraction placeholders beyond the trimmed fraction write nothing, so "0.0#"
                    // shows 1.5 as "1.5".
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

}  // namespace

QString FormatFloat(const QString& format, double value) {
    const QStringList sections = SplitSections(format);
    // An empty format or a NaN or infinite value is written with up to 15 significant digits.
    if (format.isEmpty() || !std::isfinite(value)) {
        return QString::number(value, 'g', 15);
    }
    bool negative = value < 0;
    NumberSection section = ParseSection(sections.at(0));
    // A non-empty second section formats negatives without any added minus sign; when it is
    // missing or empty, the first section is used with a leading '-'.
    if (negative && sections.size() > 1 && !sections.at(1).isEmpty()) {
        section = ParseSection(sections.at(1));
        negative = false;
    }
    std::optional<Digits> digits = RoundedDigits(std::fabs(value), section);
    if (!digits) {
        return QString::number(value, 'g', 15);
    }
    // An empty integer counts as zero too. Example: -0.004 under "0.00;(0.00);nil" takes the
    // second section, rounds to "0" and "00", and so yields "nil" from the third section.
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

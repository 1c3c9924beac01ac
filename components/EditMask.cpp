// Edit masks: FormatMaskText (notations in CellFormat.h).

#include <QStringList>

#include "components/CellFormat.h"

namespace {

// Defaults apply when the edit mask has fewer fields: literals saved and '_' as blank.
struct EditMask {
    QString mask;
    bool saveLiterals = true;
    QChar blank = u'_';
};

// Splits on ';' except after a backslash, keeping each backslash pair whole in its field, so "\;"
// stays part of the mask; "00:00;0; " gives mask "00:00", literals not saved and a space as blank.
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
        // Any second field other than exactly "0", even an empty one, saves literals.
        parsed.saveLiterals = fields.at(1) != QStringLiteral("0");
    }
    // An empty third field keeps '_'; only its first character counts.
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

}  // namespace

QString FormatMaskText(const QString& editMask, const QString& value) {
    const EditMask parsed = ParseEditMask(editMask);
    QString out;
    qsizetype next = 0;
    CaseShift shift = CaseShift::None;
    const QString& mask = parsed.mask;
    for (qsizetype i = 0; i < mask.size(); ++i) {
        QChar m = mask.at(i);
        // The pair "<>" is tested before single "<" and ">", which would otherwise switch to lower
        // case.
        if (m == u'<' && i + 1 < mask.size() && mask.at(i + 1) == u'>') {
            shift = CaseShift::None;
            ++i;
            continue;
        }
        if (m == u'>' || m == u'<') {
            shift = m == u'>' ? CaseShift::Upper : CaseShift::Lower;
            continue;
        }
        // '!' is skipped and takes no value character.
        if (m == u'!') {
            continue;
        }
        const bool escaped = m == u'\\' && i + 1 < mask.size();
        if (escaped) {
            m = mask.at(++i);
        }
        // An escaped character is always literal, even a placeholder letter. With literals saved,
        // mask "00/00" gives "12/34" for both "12/34" and "1234"; without, "12/34" gives "12/_3",
        // as the '/' is then offered to a digit placeholder.
        if (escaped || !IsPlaceholder(m)) {
            const QChar literal = !escaped && m == u'_' ? QChar(u' ') : m;
            if (parsed.saveLiterals && next < value.size() && value.at(next) == literal) {
                ++next;
            }
            out.append(literal);
            continue;
        }
        // A character that does not fit is still used up, so the rest of the value does not shift.
        if (next < value.size()) {
            const QChar c = value.at(next++);
            out.append(Fits(m, c) ? Shifted(c, shift) : parsed.blank);
        } else {
            out.append(parsed.blank);
        }
    }
    return out;
}

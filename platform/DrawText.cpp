/*
 * Draws text by translating Win32-style DT_ flags into Qt alignment and text flags. It normalises
 * line breaks and clips the drawing to the rectangle; with DT_EDITCONTROL on multi-line text, the
 * clip is cut to the whole lines that fit. The painter's state is saved and restored around the
 * draw, so the caller's clip survives.
 */
#include "platform/DrawText.h"

#include <QFontMetrics>
#include <QPainter>

namespace {

int QtFlags(unsigned flags) {
    // Text starts at the top. DT_VCENTER and DT_BOTTOM are honoured only together with
    // DT_SINGLELINE.
    int qt = Qt::AlignTop;
    if ((flags & DT_RIGHT) != 0) {
        qt |= Qt::AlignRight;
    } else if ((flags & DT_CENTER) != 0) {
        qt |= Qt::AlignHCenter;
    } else {
        qt |= Qt::AlignLeft;
    }
    if ((flags & DT_SINGLELINE) != 0) {
        qt |= Qt::TextSingleLine;
        if ((flags & DT_VCENTER) != 0) {
            qt = (qt & ~Qt::AlignTop) | Qt::AlignVCenter;
        } else if ((flags & DT_BOTTOM) != 0) {
            qt = (qt & ~Qt::AlignTop) | Qt::AlignBottom;
        }
    }
    if ((flags & DT_WORDBREAK) != 0) {
        qt |= Qt::TextWordWrap;
    }
    // Unless DT_NOPREFIX is set, '&' underlines the next character, as a mnemonic does.
    if ((flags & DT_NOPREFIX) == 0) {
        qt |= Qt::TextShowMnemonic;
    }
    if ((flags & DT_NOCLIP) != 0) {
        qt |= Qt::TextDontClip;
    }
    return qt;
}

// Qt breaks lines at LF only; CR alone and CR LF are line breaks too here.
QString NormaliseLineBreaks(const QString& text) {
    QString result = text;
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return result;
}

QString OneLine(const QString& text) {
    QString result = text;
    result.replace(QLatin1Char('\r'), QLatin1Char(' '));
    result.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return result;
}

// Height of the whole lines that fit, so that a partly visible last line
// is left out.
QRect WholeLines(const QPainter& painter, QRect rect) {
    const int lineHeight = QFontMetrics(painter.font()).lineSpacing();
    // If not even one line fits, the rectangle is kept, so that the text is not clipped away
    // entirely.
    if (lineHeight <= 0 || rect.height() < lineHeight) {
        return rect;
    }
    // For example, a height of 50 with a line spacing of 16 becomes 48, which leaves exactly three
    // lines.
    rect.setHeight(rect.height() / lineHeight * lineHeight);
    return rect;
}

}  // namespace

void DrawTextEx(QPainter& painter, const QString& text, QRect rect, unsigned flags) {
    if (text.isEmpty() || rect.isEmpty()) {
        return;
    }
    const int qtFlags = QtFlags(flags);
    // In single-line mode, every CR and LF becomes a space.
    const QString lines = (flags & DT_SINGLELINE) != 0 ? OneLine(text) : NormaliseLineBreaks(text);
    QRect clip = rect;
    if ((flags & DT_EDITCONTROL) != 0 && (flags & DT_SINGLELINE) == 0) {
        clip = WholeLines(painter, rect);
    }
    painter.save();
    if ((flags & DT_NOCLIP) == 0) {
        // IntersectClip narrows any clip the painter already has instead of replacing it.
        painter.setClipRect(clip, Qt::IntersectClip);
    }
    // The layout uses the full rect, and only the clip hides a partly visible last line.
    painter.drawText(rect, qtFlags, lines);
    painter.restore();
}

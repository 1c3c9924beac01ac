/*
 * Keeps the log as a vector of lines with a running character total and the widest line's pixel
 * width, both updated as each line arrives, so scroll ranges follow without text layout. The
 * vertical scroll bar counts lines, the horizontal one pixels, and painting draws only the rows in
 * sight. A selection is the inclusive range of whole lines between anchor_ and cursor_, in either
 * order; anchor_ -1 means none, and setPlainText and clear reset it.
 */
#include "platform/LogView.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace {

constexpr int kMargin = 4;

// The fixed-pitch fonts the log uses draw every character either narrow or
// twice as wide; telling them apart by code point keeps loading a long log
// free of font measurement.
bool IsNarrow(QChar c) {
    const char16_t u = c.unicode();
    return u < 0x1100 || (u >= 0xFF61 && u <= 0xFF9F);
}

}  // namespace

TLogView::TLogView(QWidget* parent) : QAbstractScrollArea(parent) {
    setFocusPolicy(Qt::ClickFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    MeasureFont();
    UpdateScrollBars();
}

// Splits on LF only, so a trailing LF leaves a last empty line: "a\nb\n" gives three lines. Scroll
// values are not reset; the new ranges set by UpdateScrollBars clamp them.
void TLogView::setPlainText(const QString& text) {
    lines_.clear();
    characters_ = 0;
    widest_ = 0;
    anchor_ = cursor_ = -1;
    if (!text.isEmpty()) {
        qsizetype start = 0;
        for (;;) {
            const qsizetype end = text.indexOf(QLatin1Char('\n'), start);
            Remember(text.mid(start, end < 0 ? -1 : end - start));
            if (end < 0) {
                break;
            }
            start = end + 1;
        }
    }
    UpdateScrollBars();
    viewport()->update();
}

void TLogView::appendPlainText(const QString& text) {
    QScrollBar* bar = verticalScrollBar();
    // Read before the line is added, because afterwards the maximum may have grown and the view
    // would no longer count as at the end.
    const bool atEnd = bar->value() == bar->maximum();
    Remember(text);
    UpdateScrollBars();
    if (atEnd) {
        bar->setValue(bar->maximum());
    }
    viewport()->update();
}

void TLogView::clear() {
    setPlainText(QString());
}

QString TLogView::toPlainText() const {
    QString text;
    text.reserve(characters_);
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (i > 0) {
            text += QLatin1Char('\n');
        }
        text += lines_[i];
    }
    return text;
}

int TLogView::blockCount() const {
    return std::max(1, static_cast<int>(lines_.size()));
}

// Adds one separator per line to the characters: lines "ab" and "c" give 3 + 2 = 5, and an empty
// view gives 0 + 1 = 1.
qsizetype TLogView::characterCount() const {
    return characters_ + blockCount();
}

QString TLogView::selectedText() const {
    if (!hasSelection()) {
        return {};
    }
    QStringList picked;
    for (int i = std::min(anchor_, cursor_); i <= std::max(anchor_, cursor_); ++i) {
        picked << lines_[static_cast<std::size_t>(i)];
    }
    return picked.join(QLatin1Char('\n'));
}

void TLogView::selectAll() {
    if (lines_.empty()) {
        return;
    }
    anchor_ = 0;
    cursor_ = static_cast<int>(lines_.size()) - 1;
    viewport()->update();
}

void TLogView::showNewestLines() {
    if (hasSelection()) {
        return;
    }
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void TLogView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const QPalette& pal = palette();
    painter.fillRect(viewport()->rect(), pal.color(QPalette::Base));
    const int height = LineHeight();
    const int ascent = fontMetrics().ascent();
    const int first = verticalScrollBar()->value();
    const int last = std::min(static_cast<int>(lines_.size()), first + VisibleLines() + 1);
    const int low = std::min(anchor_, cursor_);
    const int high = std::max(anchor_, cursor_);
    const int x = kMargin - horizontalScrollBar()->value();
    for (int i = first; i < last; ++i) {
        const int y = (i - first) * height;
        const bool selected = hasSelection() && i >= low && i <= high;
        if (selected) {
            painter.fillRect(QRect(0, y, viewport()->width(), height),
                             pal.color(QPalette::Highlight));
        }
        painter.setPen(pal.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter.drawText(x, y + ascent, lines_[static_cast<std::size_t>(i)]);
    }
}

void TLogView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

// A click below the last line clears the selection; Shift extends only an existing selection,
// otherwise the click selects just its own line.
void TLogView::mousePressEvent(QMouseEvent* event) {
    const int line = LineAt(event->position().toPoint().y());
    if (line < 0) {
        anchor_ = cursor_ = -1;
    } else if ((event->modifiers() & Qt::ShiftModifier) && hasSelection()) {
        cursor_ = line;
    } else {
        anchor_ = cursor_ = line;
    }
    viewport()->update();
}

// A drag only extends a selection that its press began; beyond the viewport's top or bottom it
// scrolls one line per move event.
void TLogView::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton) || !hasSelection()) {
        return;
    }
    const int y = event->position().toPoint().y();
    QScrollBar* bar = verticalScrollBar();
    if (y < 0) {
        bar->setValue(bar->value() - 1);
    } else if (y >= viewport()->height()) {
        bar->setValue(bar->value() + 1);
    }
    const int line = LineAt(std::clamp(y, 0, viewport()->height() - 1));
    // -1 here means the pointer is past the last line, so the selection ends at the last line.
    cursor_ = line < 0 ? static_cast<int>(lines_.size()) - 1 : line;
    viewport()->update();
}

void TLogView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        if (hasSelection()) {
            QApplication::clipboard()->setText(selectedText());
        }
    } else if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
    } else {
        // The scroll area moves through the lines with the arrow and page keys.
        QAbstractScrollArea::keyPressEvent(event);
    }
}

void TLogView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        MeasureFont();
        // The new font changes both advances, so every stored width is stale; widest_ is rebuilt
        // in one pass over the lines.
        widest_ = 0;
        for (const QString& line : lines_) {
            widest_ = std::max(widest_, WidthOf(line));
        }
        UpdateScrollBars();
    }
}

int TLogView::LineHeight() const {
    return std::max(1, fontMetrics().height());
}

int TLogView::VisibleLines() const {
    return std::max(1, viewport()->height() / LineHeight());
}

int TLogView::LineAt(int y) const {
    const int line = verticalScrollBar()->value() + y / LineHeight();
    return line < static_cast<int>(lines_.size()) ? line : -1;
}

// One narrow and one wide advance stand for all characters, which holds for the fixed-pitch fonts
// the log uses.
void TLogView::MeasureFont() {
    const QFontMetrics metrics = fontMetrics();
    narrow_ = metrics.horizontalAdvance(QLatin1Char('0'));
    wide_ = metrics.horizontalAdvance(QChar(0x3042));
}

// With narrow_ 7 and wide_ 14, three narrow and two wide characters measure 3 × 7 + 2 × 14 = 49
// pixels.
int TLogView::WidthOf(const QString& line) const {
    int width = 0;
    for (QChar c : line) {
        width += IsNarrow(c) ? narrow_ : wide_;
    }
    return width;
}

void TLogView::Remember(const QString& line) {
    lines_.push_back(line);
    characters_ += line.size();
    widest_ = std::max(widest_, WidthOf(line));
}

// The vertical maximum lets the last line rest at the bottom: 100 lines with 20 visible give
// 0..80. The horizontal maximum is how far the widest line plus both margins exceeds the viewport
// width, 0 when it fits.
void TLogView::UpdateScrollBars() {
    const int count = static_cast<int>(lines_.size());
    verticalScrollBar()->setRange(0, std::max(0, count - VisibleLines()));
    verticalScrollBar()->setPageStep(VisibleLines());
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setRange(0, std::max(0, widest_ + 2 * kMargin - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(std::max(1, fontMetrics().averageCharWidth()));
}

#pragma once

#include <QAbstractScrollArea>
#include <QString>
#include <QStringList>

#include <vector>

// A read-only view of text lines that stays fast with hundreds of thousands
// of them: it keeps the lines in a vector and paints only those in sight, so
// loading a long log costs one pass over its text instead of a text
// document's layout of every line. No wrapping; whole lines are selected with
// the mouse or Ctrl+A and copied with Ctrl+C, and the selection stays
// visible without the focus.
class TLogView : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit TLogView(QWidget* parent = nullptr);

    // Replaces every line; lines are separated by LF, and an empty text holds
    // no line.
    void setPlainText(const QString& text);
    // Adds `text` as the new last line; the view follows it when it showed
    // the end before.
    void appendPlainText(const QString& text);
    void clear();

    // The lines joined by LF.
    [[nodiscard]] QString toPlainText() const;
    // As a text document counts them: an empty view holds one empty block,
    // and every block ends in a separator character.
    [[nodiscard]] int blockCount() const;
    [[nodiscard]] qsizetype characterCount() const;

    [[nodiscard]] bool hasSelection() const { return anchor_ >= 0; }
    [[nodiscard]] QString selectedText() const;
    void selectAll();
    // Scrolls to the last line, at the left edge, unless lines are selected.
    void showNewestLines();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    [[nodiscard]] int LineHeight() const;
    [[nodiscard]] int VisibleLines() const;
    [[nodiscard]] int LineAt(int y) const;
    [[nodiscard]] int WidthOf(const QString& line) const;
    void MeasureFont();
    void Remember(const QString& line);
    void UpdateScrollBars();

    std::vector<QString> lines_;
    qsizetype characters_ = 0;
    int widest_ = 0;   // pixels
    int narrow_ = 1;   // advance of a narrow character
    int wide_ = 2;     // advance of a wide character
    int anchor_ = -1;  // first selected line, -1 for none
    int cursor_ = -1;  // last selected line
};

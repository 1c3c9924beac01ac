/*
 * Renders text with DrawTextEx into a white image under each flag and measures the bounding box of
 * the non-white pixels. Placement, line breaking, clipping, edit-control and prefix behaviour are
 * judged from that box, or by comparing whole images pixel for pixel. Tolerances of a few pixels
 * absorb the glyphs' side bearings.
 */
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "platform/DrawText.h"

namespace {

// Leaves a 10 px margin on every side of the picture.
const QRect kArea(10, 10, 200, 80);  // inside a 220 × 100 picture

// Uses a fixed 14 px DejaVu Sans so the results do not depend on the application font. The whole
// image is returned, so two renderings can be compared pixel for pixel.
QImage Draw(const QString& text, unsigned flags, QRect rect = kArea) {
    QImage image(220, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(14);
    painter.setFont(font);
    painter.setPen(Qt::black);
    DrawTextEx(painter, text, rect, flags);
    return image;
}

// Bounding box of the non-white pixels.
QRect Ink(const QImage& image) {
    // Starts as a null rectangle, and each `|=` grows it to cover the pixel. An image with no ink
    // therefore yields an empty rectangle.
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != qRgb(255, 255, 255)) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

constexpr int kLine = 20;  // more than one line of the 14-pixel font, less than two

TEST(DrawTextTest, HorizontalPlacement) {
    const QRect left = Ink(Draw(QStringLiteral("word"), DT_LEFT));
    const QRect centre = Ink(Draw(QStringLiteral("word"), DT_CENTER));
    const QRect right = Ink(Draw(QStringLiteral("word"), DT_RIGHT));
    EXPECT_LE(left.left() - kArea.left(), 3);
    EXPECT_LE(kArea.right() - right.right(), 3);
    EXPECT_LE(std::abs((centre.left() - kArea.left()) - (kArea.right() - centre.right())), 2);
}

// DT_VCENTER on its own leaves the text at the top, within 6 px. Only together with DT_SINGLELINE
// must the top and bottom margins agree to within 4 px.
TEST(DrawTextTest, TopAlignedUnlessSingleLineAsksOtherwise) {
    EXPECT_LT(Ink(Draw(QStringLiteral("word"), DT_CENTER)).top() - kArea.top(), 6);
    EXPECT_LT(Ink(Draw(QStringLiteral("word"), DT_VCENTER)).top() - kArea.top(), 6);
    const QRect middle = Ink(Draw(QStringLiteral("word"), DT_SINGLELINE | DT_VCENTER));
    EXPECT_LE(std::abs((middle.top() - kArea.top()) - (kArea.bottom() - middle.bottom())), 4);
}

// A space never breaks a line. Each of "\r", "\n" and "\r\n" breaks once unless DT_SINGLELINE is
// set, and "\r\n" must draw exactly the same pixels as "\n", not two breaks.
TEST(DrawTextTest, LineBreaks) {
    EXPECT_LT(Ink(Draw(QStringLiteral("one two"), 0)).height(), kLine);
    for (const char* text : {"one\rtwo", "one\ntwo", "one\r\ntwo"}) {
        EXPECT_GT(Ink(Draw(QString::fromLatin1(text), 0)).height(), kLine) << text;
        EXPECT_LT(Ink(Draw(QString::fromLatin1(text), DT_SINGLELINE)).height(), kLine) << text;
    }
    const QString twoLines = QStringLiteral("one\r\ntwo");
    EXPECT_EQ(Draw(twoLines, 0), Draw(QStringLiteral("one\ntwo"), 0));
}

// At 60 px wide the words wrap onto more than one line yet stay within the right edge. Without
// DT_WORDBREAK they stay on one line.
TEST(DrawTextTest, WordBreakWrapsWithinTheWidth) {
    const QRect narrow(10, 10, 60, 80);
    const QString text = QStringLiteral("many short words here");
    const QRect wrapped = Ink(Draw(text, DT_WORDBREAK, narrow));
    EXPECT_GT(wrapped.height(), kLine);
    EXPECT_LE(wrapped.right(), narrow.right());
    EXPECT_LT(Ink(Draw(text, 0, narrow)).height(), kLine);
}

// Without DT_NOCLIP no ink falls outside the 30 × 8 rectangle. With it, the text runs wider than
// the rectangle.
TEST(DrawTextTest, ClippedToTheRectangle) {
    const QRect small(10, 10, 30, 8);
    const QRect ink = Ink(Draw(QStringLiteral("a long text"), 0, small));
    EXPECT_TRUE(small.contains(ink))
        << ink.x() << "," << ink.y() << " " << ink.width() << "x" << ink.height();
    EXPECT_FALSE(Ink(Draw(QStringLiteral("a long text"), DT_NOCLIP, small)).isEmpty());
    EXPECT_GT(Ink(Draw(QStringLiteral("a long text"), DT_NOCLIP, small)).width(), small.width());
}

// The 26 px height holds the first line and only part of the second. Without DT_EDITCONTROL that
// partial line still leaves ink lower down; with it, the partial line is left out.
TEST(DrawTextTest, EditControlLeavesOutAPartlyVisibleLastLine) {
    const QRect oneAndAHalf(10, 10, 200, 26);
    const QString text = QStringLiteral("first\nsecond");
    EXPECT_GT(Ink(Draw(text, 0, oneAndAHalf)).bottom(),
              Ink(Draw(text, DT_EDITCONTROL, oneAndAHalf)).bottom());
    // A single line is drawn even where it does not fit whole.
    EXPECT_FALSE(Ink(Draw(QStringLiteral("x"), DT_EDITCONTROL, QRect(10, 10, 50, 8))).isEmpty());
}

// "&&" draws a single literal ampersand, matching "A&B" under DT_NOPREFIX. A lone "&" in prefix
// mode draws differently from the same text drawn literally.
TEST(DrawTextTest, AmpersandMarksAMnemonicUnlessNoPrefix) {
    EXPECT_EQ(Draw(QStringLiteral("A&&B"), 0), Draw(QStringLiteral("A&B"), DT_NOPREFIX));
    EXPECT_NE(Draw(QStringLiteral("A&B"), 0), Draw(QStringLiteral("A&B"), DT_NOPREFIX));
}

}  // namespace

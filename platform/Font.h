#pragma once

#include <QColor>
#include <QFont>

// A font with its text colour: the window toolkit's font objects carry both,
// and the grid's cells and editor take them together.
struct TFont {
    QFont font;
    QColor color = Qt::black;

    friend bool operator==(const TFont&, const TFont&) = default;
};

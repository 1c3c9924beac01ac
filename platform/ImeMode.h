#pragma once

class QWidget;

// Input-method modes of the window toolkit's edit controls.
enum TImeMode {
    imDisable,
    imClose,
    imOpen,
    imDontCare,
    imSAlpha,
    imAlpha,
    imHira,
    imSKata,
    imKata,
    imChinese,
    imSHanguel,
    imHanguel,
};

// Qt has no direct equivalent of most modes. imDisable switches the input
// method off for the widget; imClose and the two alphanumeric modes leave it
// available but ask for Latin input; every other mode leaves it on with no
// hint.
void ApplyImeMode(QWidget& widget, TImeMode mode);

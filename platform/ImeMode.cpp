/*
 * Switches the widget's input method on or off by mode and toggles only the Latin-preference hint,
 * leaving its other hints as they were.
 */
#include "platform/ImeMode.h"

#include <QWidget>

void ApplyImeMode(QWidget& widget, TImeMode mode) {
    widget.setAttribute(Qt::WA_InputMethodEnabled, mode != imDisable);
    Qt::InputMethodHints hints = widget.inputMethodHints();
    hints.setFlag(Qt::ImhPreferLatin, mode == imClose || mode == imSAlpha || mode == imAlpha);
    widget.setInputMethodHints(hints);
}

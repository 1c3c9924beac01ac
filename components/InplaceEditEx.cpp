/*
 * Handles keys for the extended grid's in-place editor. While MultiLine is on, keyPressEvent lets
 * MultiLineKey claim a key first, and every key it does not claim goes to the base editor. A
 * claimed key goes to EditKey, ends the edit through the grid, or is replayed to GridKey as a
 * plain arrow. The constructor and setImeMode push the IME mode to the control through
 * ApplyImeMode.
 */
#include "components/InplaceEditEx.h"

#include <QKeyEvent>

#include "components/StringGridEx.h"

namespace {

bool IsArrow(int key) {
    return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right;
}

// Modifiers as the user holds them; the keypad flag says nothing about that.
Qt::KeyboardModifiers Held(const QKeyEvent& event) {
    return event.modifiers() & ~Qt::KeypadModifier;
}

}  // namespace

TInplaceEditEx::TInplaceEditEx(TStringGridEx& grid) : TInplaceEdit(grid) {
    ApplyImeMode(*this, imeMode_);
}

void TInplaceEditEx::setImeMode(TImeMode mode) {
    imeMode_ = mode;
    ApplyImeMode(*this, mode);
}

void TInplaceEditEx::setWordWrap(bool on) {
    if (on == wordWrap_) {
        return;
    }
    wordWrap_ = on;
    setLineWrapMode(on ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

void TInplaceEditEx::keyPressEvent(QKeyEvent* event) {
    if (multiLine_ && MultiLineKey(event)) {
        return;
    }
    TInplaceEdit::keyPressEvent(event);
}

bool TInplaceEditEx::MultiLineKey(QKeyEvent* event) {
    const int key = event->key();
    const Qt::KeyboardModifiers held = Held(*event);
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Only Ctrl alone ends the edit; Ctrl+Shift+Enter takes the EditKey path like a plain
        // Enter.
        if (held == Qt::ControlModifier) {
            Grid().setEditorMode(false);
            event->accept();
            return true;
        }
        // A line break in the text, not the end of the edit.
        EditKey(event);
        return true;
    }
    if (!IsArrow(key)) {
        return false;
    }
    if (held == Qt::NoModifier) {
        EditKey(event);
        return true;
    }
    if (held == Qt::ControlModifier) {
        // Keeps only the keypad flag, so Ctrl+Left reaches GridKey as plain Left.
        QKeyEvent plain(QEvent::KeyPress, key, event->modifiers() & Qt::KeypadModifier);
        GridKey(&plain);
        if (Grid().InplaceEditor() != nullptr) {
            Grid().InplaceEditor()->Deselect();
        }
        event->accept();
        return true;
    }
    // Arrows held with Shift, Alt or several modifiers fall through to the base editor.
    return false;
}

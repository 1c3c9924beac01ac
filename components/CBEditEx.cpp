#include "components/CBEditEx.h"

#include <QInputMethodEvent>
#include <QKeyEvent>

#include <algorithm>

#include <vector>

namespace {

// The widgets of the window in the order in which Tab visits them.
std::vector<QWidget*> TabOrder(QWidget& window) {
    std::vector<QWidget*> order;
    for (QWidget* w = window.nextInFocusChain(); w != nullptr && w != &window;
         w = w->nextInFocusChain()) {
        if (w->window() == &window) {
            order.push_back(w);
        }
    }
    return order;
}

bool CanTakeFocus(const QWidget& widget, const QWidget& window) {
    return widget.isEnabled() && widget.isVisibleTo(&window) &&
           (widget.focusPolicy() & Qt::TabFocus) != 0;
}

}  // namespace

TCBEditEx::TCBEditEx(QWidget* parent) : QLineEdit(parent) {}

void TCBEditEx::setImeMode(TImeMode mode) {
    imeMode_ = mode;
    ApplyImeMode(*this, mode);
}

const bool* TCBEditEx::NavigationOption(int key) const {
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return &useEnter_;
        case Qt::Key_Up:
            return &useUp_;
        case Qt::Key_Down:
            return &useDown_;
        default:
            return nullptr;
    }
}

bool TCBEditEx::event(QEvent* event) {
    // Shortcuts of the window must not take the navigation keys away from
    // the box, whatever their options say.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (NavigationOption(key->key()) != nullptr) {
            event->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}

void TCBEditEx::keyPressEvent(QKeyEvent* event) {
    if (const bool* option = NavigationOption(event->key())) {
        if (*option) {
            MoveFocus(event->key() != Qt::Key_Up);
        }
        event->accept();
        return;
    }
    emit keyDown(event->key(), event->modifiers());
    if (RefusedByNumOnly(*event)) {
        event->accept();
        return;
    }
    if (!event->text().isEmpty()) {
        emit keyPress(event->text());
    }
    QLineEdit::keyPressEvent(event);
}

// Text composed with an input method is typed text too.
void TCBEditEx::inputMethodEvent(QInputMethodEvent* event) {
    const QString commit = event->commitString();
    const bool digitsOnly =
        std::all_of(commit.begin(), commit.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (numOnly_ && !digitsOnly) {
        QInputMethodEvent withoutCommit(event->preeditString(), event->attributes());
        QLineEdit::inputMethodEvent(&withoutCommit);
        return;
    }
    QLineEdit::inputMethodEvent(event);
}

// Only digits and Backspace may be typed. Other control characters are
// refused too, and with them the editing shortcuts that put text in or take
// it out (paste, cut, undo, redo); selecting and copying stay.
bool TCBEditEx::RefusedByNumOnly(const QKeyEvent& event) const {
    if (!numOnly_) {
        return false;
    }
    if (event.key() == Qt::Key_Backspace || event.key() == Qt::Key_Delete) {
        return false;
    }
    for (const auto sequence :
         {QKeySequence::Paste, QKeySequence::Cut, QKeySequence::Undo, QKeySequence::Redo}) {
        if (event.matches(sequence)) {
            return true;
        }
    }
    const QString text = event.text();
    if (text.isEmpty()) {
        return false;
    }
    const bool ctrl = event.modifiers().testFlag(Qt::ControlModifier);
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9') {
            continue;
        }
        // Ctrl+C, Ctrl+A and the like type nothing.
        const bool shortcut = ctrl && c.unicode() < 0x20;
        return !shortcut;
    }
    return false;
}

void TCBEditEx::MoveFocus(bool forward) {
    QWidget* form = window();
    if (form == nullptr || form == this) {
        return;
    }
    const std::vector<QWidget*> order = TabOrder(*form);
    const int count = static_cast<int>(order.size());
    if (count == 0) {
        return;
    }
    int index = -1;
    for (int i = 0; i < count; ++i) {
        if (order[static_cast<std::size_t>(i)] == this) {
            index = i;
        }
    }
    if (index < 0) {
        // Not in the list: the next search starts before the first entry,
        // the previous one at the first entry.
        index = forward ? -1 : 0;
    }
    for (int step = 0; step < count; ++step) {
        index = forward ? (index + 1) % count : (index - 1 + count) % count;
        QWidget* candidate = order[static_cast<std::size_t>(index)];
        if (CanTakeFocus(*candidate, *form)) {
            if (candidate->isVisible()) {
                candidate->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            }
            return;
        }
    }
}

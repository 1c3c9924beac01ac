/*
 * Routes every way the editor's text can change through the grid's two checks: CanEditAcceptKey
 * for each typed character and CanEditModify for any change at all. Key presses are split first:
 * navigation and confirm keys go straight to the grid's own key handler, and the rest pass the
 * checks before the text control sees them. Input-method commits, pasted data and the context menu
 * are gated the same way, and each text change is reported to the grid through EditorTextChanged.
 */
#include "platform/InplaceEdit.h"

#include <QContextMenuEvent>
#include <QKeyEvent>

#include <QMenu>
#include <QTextCursor>
#include <algorithm>

#include "platform/StringGrid.h"

namespace {

// Conservative: backspace, delete and the standard editing shortcuts count as changes even when
// there is nothing to delete or undo, and any other key counts when it carries text.
bool ChangesText(const QKeyEvent& event) {
    if (event.key() == Qt::Key_Backspace || event.key() == Qt::Key_Delete) {
        return true;
    }
    for (const auto sequence :
         {QKeySequence::Paste, QKeySequence::Cut, QKeySequence::Undo, QKeySequence::Redo,
          QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfWord,
          QKeySequence::DeleteEndOfLine, QKeySequence::DeleteCompleteLine}) {
        if (event.matches(sequence)) {
            return true;
        }
    }
    return !event.text().isEmpty();
}

// Left, Right, Home and End are absent, so they move the caret inside the editor.
bool BelongsToGrid(const QKeyEvent& event) {
    switch (event.key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            return true;
        default:
            return false;
    }
}

}  // namespace

// Parented to the grid's viewport, so it scrolls and clips with the cells; it stays hidden until
// the grid shows it.
TInplaceEdit::TInplaceEdit(TStringGrid& grid) : QPlainTextEdit(grid.viewport()), grid_(grid) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setTabChangesFocus(true);
    setAcceptDrops(false);
    document()->setDocumentMargin(1);
    hide();
    connect(this, &QPlainTextEdit::textChanged, this, [this] { grid_.EditorTextChanged(); });
}

int TInplaceEdit::SelStart() const {
    return textCursor().selectionStart();
}

// Clamps into 0..length, so 12 in a five-character text puts the caret at 5; setPosition also
// moves the anchor, which drops any selection.
void TInplaceEdit::setSelStart(int position) {
    QTextCursor cursor = textCursor();
    cursor.setPosition(std::clamp(position, 0, static_cast<int>(Text().size())));
    setTextCursor(cursor);
}

void TInplaceEdit::Deselect() {
    QTextCursor cursor = textCursor();
    cursor.clearSelection();
    setTextCursor(cursor);
}

bool TInplaceEdit::Accepts(const QString& typed) const {
    for (const QChar c : typed) {
        if (!grid_.CanEditAcceptKey(c)) {
            return false;
        }
    }
    return true;
}

bool TInplaceEdit::MayModify() const {
    return grid_.CanEditModify();
}

void TInplaceEdit::keyPressEvent(QKeyEvent* event) {
    if (BelongsToGrid(*event)) {
        GridKey(event);
        return;
    }
    EditKey(event);
}

void TInplaceEdit::EditKey(QKeyEvent* event) {
    if (!event->text().isEmpty() && !Accepts(event->text())) {
        event->accept();
        return;
    }
    if (ChangesText(*event) && !MayModify()) {
        event->accept();
        return;
    }
    const bool typed = !event->text().isEmpty();
    QPlainTextEdit::keyPressEvent(event);
    if (typed) {
        // A refused character must not fall through to the grid, which would
        // take it as the start of a new edit.
        event->accept();
    }
}

void TInplaceEdit::GridKey(QKeyEvent* event) {
    grid_.keyPressEvent(event);
}

// A refused commit becomes an event that commits nothing but keeps the preedit string and
// attributes, so the composition display still updates.
void TInplaceEdit::inputMethodEvent(QInputMethodEvent* event) {
    if (!event->commitString().isEmpty() && (!Accepts(event->commitString()) || !MayModify())) {
        QInputMethodEvent cancelled(event->preeditString(), event->attributes());
        QPlainTextEdit::inputMethodEvent(&cancelled);
        return;
    }
    QPlainTextEdit::inputMethodEvent(event);
}

void TInplaceEdit::insertFromMimeData(const QMimeData* source) {
    if (MayModify()) {
        QPlainTextEdit::insertFromMimeData(source);
    }
}

void TInplaceEdit::contextMenuEvent(QContextMenuEvent* event) {
    // The standard menu offers cut, paste and delete only when the text may change.
    const bool wasReadOnly = isReadOnly();
    setReadOnly(!MayModify());
    QPlainTextEdit::contextMenuEvent(event);
    setReadOnly(wasReadOnly);
}

// Keyboard and mouse input of the string grid, and its in-place editor.

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

#include "platform/InplaceEdit.h"
#include "platform/StringGrid.h"

bool TStringGrid::MoveByKey(int key, Qt::KeyboardModifiers modifiers) {
    // Height of one row plus its horizontal grid line; max(1, ...) keeps the page division below
    // from dividing by zero.
    const int rowPitch = std::max(1, defaultRowHeight_ + HorzLineWidth());
    // Whole scrollable rows that fit below the fixed rows, at least one. For example, a viewport
    // 200 high, fixed rows ending at 25 and a pitch of 25 give (200 - 25) / 25 = 7.
    const int pageRows = std::max(1, (viewport()->height() - RowY(fixedRows_)) / rowPitch);
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    switch (key) {
        case Qt::Key_Up:
            // The arrow targets are not bounded here and can point at a fixed row or column or
            // past the grid; they go to MoveCurrent as they are.
            MoveCurrent(col_, row_ - 1);
            return true;
        case Qt::Key_Down:
            MoveCurrent(col_, row_ + 1);
            return true;
        case Qt::Key_Left:
            MoveCurrent(col_ - 1, row_);
            return true;
        case Qt::Key_Right:
            MoveCurrent(col_ + 1, row_);
            return true;
        case Qt::Key_PageUp:
            // Clamped to the first scrollable row: from row 3 with 7 rows per page and one fixed
            // row, the target is 1, not -4.
            MoveCurrent(col_, std::max(fixedRows_, row_ - pageRows));
            return true;
        case Qt::Key_PageDown:
            MoveCurrent(col_, std::min(rowCount_ - 1, row_ + pageRows));
            return true;
        case Qt::Key_Home:
            // Home without Ctrl goes to the first scrollable column of the same row; Ctrl+Home
            // keeps the column and goes to the first scrollable row. End mirrors this with the
            // last column or row.
            MoveCurrent(ctrl ? col_ : fixedCols_, ctrl ? fixedRows_ : row_);
            return true;
        case Qt::Key_End:
            MoveCurrent(ctrl ? col_ : colCount_ - 1, ctrl ? rowCount_ - 1 : row_);
            return true;
        default:
            // False lets keyPressEvent try the editor and typing paths next.
            return false;
    }
}

void TStringGrid::keyPressEvent(QKeyEvent* event) {
    const bool editing = options_.testFlag(goEditing);
    switch (event->key()) {
        case Qt::Key_F2:
            if (editing) {
                setEditorMode(true);
                event->accept();
                return;
            }
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (editing) {
                // Enter opens the editor, or closes it and keeps the text, which was already
                // stored into the cell on every change.
                setEditorMode(!EditorMode());
                event->accept();
                return;
            }
            break;
        case Qt::Key_Escape:
            // The cell gets back the text GetEditText gave when the editor opened, because every
            // change was already written into it.
            if (EditorMode()) {
                // Escape takes the edit back.
                setCells(col_, row_, editStartText_);
                HideEditor();
                event->accept();
                return;
            }
            break;
        default:
            break;
    }
    // Movement keys are taken by the grid before any forwarding, so they never reach the editor,
    // even while it is open.
    if (MoveByKey(event->key(), event->modifiers())) {
        event->accept();
        return;
    }
    const QString text = event->text();
    // When the grid itself has the key while the editor is open, a copy of the key goes to the
    // editor synchronously.
    if (EditorMode() && !text.isEmpty()) {
        QKeyEvent copy(event->type(), event->key(), event->modifiers(), text);
        QCoreApplication::sendEvent(editor_, &copy);
        event->accept();
        return;
    }
    // Only text starting at a space or above opens the editor, so keys that yield control
    // characters, such as Tab or Backspace, do not.
    if (editing && !EditorMode() && !text.isEmpty() && text.at(0) >= QLatin1Char(' ') &&
        CanEditShow()) {
        // Typing on a cell opens the editor with the typed text in place of the old.
        ShowEditor();
        // The key is forwarded only if the editor really opened; otherwise it falls through to the
        // base class.
        if (EditorMode()) {
            QKeyEvent copy(event->type(), event->key(), event->modifiers(), text);
            QCoreApplication::sendEvent(editor_, &copy);
            event->accept();
            return;
        }
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void TStringGrid::mousePressEvent(QMouseEvent* event) {
    // Focus is taken for any button and before the cell checks, so a right click or a click on a
    // fixed cell still focuses the grid.
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QPoint cell = MouseCoord(event->position().toPoint());
    // This also rejects MouseCoord's {-1, -1} for a point on no cell, as long as the fixed counts
    // are not negative.
    if (cell.x() < fixedCols_ || cell.y() < fixedRows_) {
        return;
    }
    // The first click on a cell only makes it current; a second click on the current cell opens
    // the editor.
    if (cell.x() == col_ && cell.y() == row_) {
        if (options_.testFlag(goEditing)) {
            ShowEditor();
        }
        return;
    }
    MoveCurrent(cell.x(), cell.y());
}

void TStringGrid::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // The current cell's gdFocused state depends on focus, so it is repainted on every focus
    // change.
    InvalidateCell(col_, row_);
}

void TStringGrid::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    // Same repaint when focus leaves.
    InvalidateCell(col_, row_);
}

// ---- in-place editor ----

TInplaceEdit* TStringGrid::CreateEditor() {
    // Called only from ShowEditor, the first time the editor is needed; the grid keeps the one
    // editor afterwards.
    return new TInplaceEdit(*this);
}

QString TStringGrid::GetEditText(int col, int row) {
    // Default editor text is the cell itself; a subclass may present something else.
    return Cells(col, row);
}

void TStringGrid::SetEditText(int col, int row, const QString& value) {
    // Called from EditorTextChanged on every change of the editor's text.
    setCells(col, row, value);
}

bool TStringGrid::CanEditAcceptKey(QChar) {
    return true;
}

bool TStringGrid::CanEditModify() {
    return true;
}

bool TStringGrid::CanEditShow() {
    // Requires goEditing, no whole-row selection and a current cell outside the fixed rows and
    // columns.
    return options_.testFlag(goEditing) && !options_.testFlag(goRowSelect) && col_ >= fixedCols_ &&
           row_ >= fixedRows_;
}

bool TStringGrid::EditorMode() const {
    // Reports editor mode, not visibility: PlaceEditor hides the editor while its cell is scrolled
    // out, and the mode stays on.
    return editorShown_;
}

void TStringGrid::setEditorMode(bool on) {
    if (on) {
        ShowEditor();
    } else {
        HideEditor();
    }
}

void TStringGrid::ShowEditor() {
    // Opening is done once; further calls while the editor is open do nothing.
    if (editorShown_ || !CanEditShow()) {
        return;
    }
    // Scrolled first so that CellRect in PlaceEditor does not come back empty.
    ScrollInView(col_, row_);
    if (editor_ == nullptr) {
        editor_ = CreateEditor();
    }
    // GetEditText runs first: subclasses adapt the editor to the cell there.
    editStartText_ = GetEditText(col_, row_);
    // Filled silently so that putting in the old text does not write it back into the cell.
    SetEditorTextSilently(editStartText_);
    editor_->selectAll();
    // Set before PlaceEditor, which returns at once while the flag is false.
    editorShown_ = true;
    PlaceEditor();
    editor_->show();
    editor_->setFocus(Qt::OtherFocusReason);
    InvalidateCell(col_, row_);
}

void TStringGrid::HideEditor() {
    if (!editorShown_) {
        return;
    }
    // Cleared before hiding, so EditorTextChanged stores nothing from here on.
    editorShown_ = false;
    // Read before hide(), after which the editor no longer holds focus; the grid takes focus back
    // only if the editor had it.
    const bool hadFocus = editor_->hasFocus();
    editor_->hide();
    if (hadFocus) {
        setFocus(Qt::OtherFocusReason);
    }
    InvalidateCell(col_, row_);
}

void TStringGrid::SetEditorTextSilently(const QString& text) {
    if (editor_ == nullptr) {
        return;
    }
    // While set, EditorTextChanged ignores the change that setPlainText causes.
    fillingEditor_ = true;
    editor_->setPlainText(text);
    fillingEditor_ = false;
}

void TStringGrid::PlaceEditor() {
    if (!editorShown_ || editor_ == nullptr) {
        return;
    }
    const QRect rect = CellRect(col_, row_);
    // An empty rectangle means the cell is scrolled out at the top or left; the editor hides but
    // editor mode stays on, and a later call shows it again.
    if (rect.isEmpty()) {
        editor_->hide();
        return;
    }
    editor_->setGeometry(rect);
    editor_->show();
}

void TStringGrid::EditorTextChanged() {
    if (!fillingEditor_ && editorShown_) {
        SetEditText(col_, row_, editor_->Text());
    }
}

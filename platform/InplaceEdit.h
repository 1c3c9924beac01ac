#pragma once

#include <QPlainTextEdit>

class TStringGrid;

// The grid's in-place editor. Keys that belong to the grid (Up, Down,
// PageUp, PageDown, Enter, Escape) go to the grid; typed characters pass the
// grid's acceptance test; any change of the text needs the grid's
// modification permission (typing, deleting, pasting, cutting, undoing,
// input-method commits alike).
class TInplaceEdit : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit TInplaceEdit(TStringGrid& grid);
    TInplaceEdit(const TInplaceEdit&) = delete;
    TInplaceEdit& operator=(const TInplaceEdit&) = delete;

    [[nodiscard]] QString Text() const { return toPlainText(); }
    [[nodiscard]] int SelStart() const;
    void setSelStart(int position);
    void Deselect();
    [[nodiscard]] TStringGrid& Grid() const { return grid_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

    // Hands the key to the edit control itself, after the grid's acceptance
    // test and modification permission; the grid never sees it.
    void EditKey(QKeyEvent* event);
    // Hands the key to the grid's key handling.
    void GridKey(QKeyEvent* event);

private:
    [[nodiscard]] bool Accepts(const QString& typed) const;
    [[nodiscard]] bool MayModify() const;

    TStringGrid& grid_;
};

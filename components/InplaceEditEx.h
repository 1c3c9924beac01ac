#pragma once

#include "platform/ImeMode.h"
#include "platform/InplaceEdit.h"

class TStringGridEx;

// The extended grid's in-place editor. Always a multi-line edit control
// underneath; MultiLine decides how it treats keys:
// - Enter breaks the line instead of ending the edit;
// - Ctrl+Enter closes the editor;
// - plain arrow keys move only the caret, never the current cell;
// - Ctrl+arrow moves the current cell as the plain arrow would in the grid.
// Without MultiLine it behaves as the grid's plain editor. WordWrap wraps
// the text at the editor's width.
class TInplaceEditEx : public TInplaceEdit {
    Q_OBJECT

public:
    explicit TInplaceEditEx(TStringGridEx& grid);

    [[nodiscard]] TImeMode ImeMode() const { return imeMode_; }
    void setImeMode(TImeMode mode);
    [[nodiscard]] bool MultiLine() const { return multiLine_; }
    void setMultiLine(bool on) { multiLine_ = on; }
    [[nodiscard]] bool WordWrap() const { return wordWrap_; }
    void setWordWrap(bool on);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool MultiLineKey(QKeyEvent* event);

    TImeMode imeMode_ = imDisable;
    bool multiLine_ = false;
    bool wordWrap_ = false;
};

#pragma once

#include <QLineEdit>

#include "platform/ImeMode.h"

// A single-line edit box that moves the focus through the window's controls
// in tab order: Enter and Down to the next one, Up to the previous one,
// wrapping around at either end and passing over controls that are
// disabled, hidden or not tab stops. Modifier keys are not looked at.
//
// Enter, Up and Down never reach the line edit: with their option off they
// do nothing at all (no returnPressed, no dialog default button, no
// keyDown). Every other key is announced through keyDown and then handled
// as usual; keys the box does not use (F-keys among them) go on to the
// window. With NumOnly, typed characters other than digits are refused.
class TCBEditEx : public QLineEdit {
    Q_OBJECT

public:
    explicit TCBEditEx(QWidget* parent = nullptr);
    TCBEditEx(const TCBEditEx&) = delete;
    TCBEditEx& operator=(const TCBEditEx&) = delete;

    [[nodiscard]] bool UseUp() const { return useUp_; }
    void setUseUp(bool on) { useUp_ = on; }
    [[nodiscard]] bool UseDown() const { return useDown_; }
    void setUseDown(bool on) { useDown_ = on; }
    [[nodiscard]] bool UseEnter() const { return useEnter_; }
    void setUseEnter(bool on) { useEnter_ = on; }
    [[nodiscard]] bool NumOnly() const { return numOnly_; }
    void setNumOnly(bool on) { numOnly_ = on; }
    [[nodiscard]] TImeMode ImeMode() const { return imeMode_; }
    void setImeMode(TImeMode mode);

signals:
    // A key about to be handled by the edit box (the keys that move the
    // focus are never announced).
    void keyDown(int key, Qt::KeyboardModifiers modifiers);
    // Characters typed into the box that passed the NumOnly filter.
    void keyPress(const QString& text);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    // The option that governs a navigation key, or nullptr for other keys.
    [[nodiscard]] const bool* NavigationOption(int key) const;
    [[nodiscard]] bool RefusedByNumOnly(const QKeyEvent& event) const;
    void MoveFocus(bool forward);

    bool useUp_ = true;
    bool useDown_ = true;
    bool useEnter_ = true;
    bool numOnly_ = false;
    TImeMode imeMode_ = imDontCare;
};

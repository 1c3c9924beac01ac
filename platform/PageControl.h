#pragma once

#include <QTabWidget>

// A tab widget whose tabs all have one fixed width and take no keyboard focus,
// optionally drawn as push buttons.
class TPageControl : public QTabWidget {
public:
    explicit TPageControl(QWidget* parent = nullptr);

    [[nodiscard]] int TabWidth() const;
    void setTabWidth(int width);
    // Tabs drawn as raised buttons, the current one pressed.
    void setButtonStyle(bool on);
};

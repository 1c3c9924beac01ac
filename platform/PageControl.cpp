/*
 * Puts a custom tab bar into the tab widget at construction. TabWidth and setTabWidth reach that
 * bar by downcasting tabBar(), so they rely on the constructor's setTabBar. setButtonStyle only
 * sets or clears the bar's style sheet.
 */
#include "platform/PageControl.h"

#include <QTabBar>

namespace {

class FixedWidthTabBar : public QTabBar {
public:
    using QTabBar::QTabBar;
    int width = 0;

protected:
    // A width of zero or less keeps the style's own size. A positive width replaces only the
    // width, so the height still follows font and style.
    QSize tabSizeHint(int index) const override {
        QSize size = QTabBar::tabSizeHint(index);
        if (width > 0) {
            size.setWidth(width);
        }
        return size;
    }
    QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }
};

}  // namespace

TPageControl::TPageControl(QWidget* parent) : QTabWidget(parent) {
    auto* bar = new FixedWidthTabBar(this);
    bar->setFocusPolicy(Qt::NoFocus);
    bar->setExpanding(false);
    bar->setElideMode(Qt::ElideNone);
    setTabBar(bar);
    setFocusPolicy(Qt::NoFocus);
}

int TPageControl::TabWidth() const {
    return static_cast<FixedWidthTabBar*>(tabBar())->width;
}

// Without updateGeometry and adjustSize the bar would keep the old tab widths until some other
// layout change.
void TPageControl::setTabWidth(int width) {
    static_cast<FixedWidthTabBar*>(tabBar())->width = width;
    tabBar()->updateGeometry();
    tabBar()->adjustSize();
}

void TPageControl::setButtonStyle(bool on) {
    if (!on) {
        tabBar()->setStyleSheet({});
        return;
    }
    tabBar()->setStyleSheet(QStringLiteral(
        "QTabBar::tab { border: 2px outset palette(mid); background: palette(button);"
        " margin-right: 3px; padding: 2px 0; }"
        "QTabBar::tab:selected { border-style: inset; background: palette(midlight); }"));
}

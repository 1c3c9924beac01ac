/*
 * Keeps the program's tray icon. The constructor builds the four lamp icons and the context menu
 * once, Show swaps the icon and tooltip as the watch changes, and a plain click calls the clicked
 * callback. The menu has no parent and is deleted by the destructor; the tray icon is a Qt child
 * of this object.
 */
#include "app/TrayIcon.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

namespace {

QAction* AddAction(QMenu* menu, const char* name, const QString& text) {
    QAction* action = menu->addAction(text);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

}  // namespace

TrayIcon::TrayIcon(QObject* parent)
    : QObject(parent), menu_(new QMenu), icon_(new QSystemTrayIcon(this)) {
    for (const LampState state :
         {LampState::Watching, LampState::Stopped, LampState::Checking, LampState::Trouble}) {
        // Each lamp is stored at the index of its LampState value, so Show picks it with a cast
        // into the four-slot array.
        lamps_.at(static_cast<std::size_t>(state)) = MakeWindowIcon(state);
    }
    showAction = AddAction(menu_, "actShow", QStringLiteral("表示"));
    menu_->addSeparator();
    startAction = AddAction(menu_, "actStart", QStringLiteral("開始"));
    stopAction = AddAction(menu_, "actStop", QStringLiteral("停止"));
    checkNowAction = AddAction(menu_, "actCheckNow", QStringLiteral("今すぐチェック"));
    menu_->addSeparator();
    quitAction = AddAction(menu_, "actQuit", QStringLiteral("終了"));
    icon_->setContextMenu(menu_);
    // lamp_ starts as Stopped, so the stopped lamp shows until Show is first called with another
    // state.
    icon_->setIcon(lamps_.at(static_cast<std::size_t>(lamp_)));
    connect(icon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason why) {
                // Only a plain click counts: the context menu and double clicks do not reach
                // clicked, and nothing happens while clicked is empty.
                if (why == QSystemTrayIcon::Trigger && clicked) {
                    clicked();
                }
            });
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        icon_->show();
    }
}

// The menu has no parent widget (a tray menu must not be a child of a window
// that may be hidden), so it is deleted here.
TrayIcon::~TrayIcon() {
    delete menu_;
}

bool TrayIcon::Available() const {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::Show(LampState lamp, const QString& toolTip) {
    // The icon and the tooltip are set only when they differ, so repeated calls with the same
    // state leave the tray alone.
    if (lamp != lamp_) {
        lamp_ = lamp;
        icon_->setIcon(lamps_.at(static_cast<std::size_t>(lamp)));
    }
    if (toolTip != icon_->toolTip()) {
        icon_->setToolTip(toolTip);
    }
}

QString TrayIcon::ToolTip() const {
    return icon_->toolTip();
}

QRect TrayIcon::Geometry() const {
    return icon_->geometry();
}

void TrayIcon::Tell(const QString& title, const QString& text) {
    if (Available() && QSystemTrayIcon::supportsMessages()) {
        icon_->showMessage(title, text, icon_->icon());
    }
}

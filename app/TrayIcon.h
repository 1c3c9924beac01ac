#pragma once

#include <QObject>
#include <QRect>
#include <QString>

#include <array>
#include <functional>

#include "app/WindowIcon.h"

class QAction;
class QMenu;
class QSystemTrayIcon;
class QWidget;

// The program's icon in the desktop's tray: its lamp and tooltip follow the
// watch, its menu holds the window's commands. The menu and the icon exist
// also where the desktop has no tray (they are then never shown), so the
// window treats both cases alike.
class TrayIcon : public QObject {
    Q_OBJECT

public:
    explicit TrayIcon(QObject* parent);
    ~TrayIcon() override;
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // Whether the desktop shows the icon.
    [[nodiscard]] bool Available() const;
    void Show(LampState lamp, const QString& toolTip);
    [[nodiscard]] LampState Lamp() const { return lamp_; }
    [[nodiscard]] QString ToolTip() const;
    // Where the desktop shows the icon, in screen coordinates (empty when it
    // does not say).
    [[nodiscard]] QRect Geometry() const;
    // A passing message from the icon, where the desktop shows one.
    void Tell(const QString& title, const QString& text);

    QMenu* Menu() const { return menu_; }
    QAction* showAction = nullptr;      // 表示
    QAction* startAction = nullptr;     // 開始
    QAction* stopAction = nullptr;      // 停止
    QAction* checkNowAction = nullptr;  // 今すぐチェック
    QAction* quitAction = nullptr;      // 終了
    // A click on the icon itself.
    std::function<void()> clicked;

private:
    QMenu* menu_;
    QSystemTrayIcon* icon_;
    std::array<QIcon, 4> lamps_;
    LampState lamp_ = LampState::Stopped;
};

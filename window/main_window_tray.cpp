#include "window/main_window.h"

#include "platform/gui/native_wayland.h"
#include "platform/gui/taskbar.h"
#include "window/app_icon.h"

#include <QEvent>
#include <QShowEvent>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>

namespace morvane {

void TfrmMain::ApplyTaskbar()
{
    SetTaskbarButton(this, settings().showTaskbar);
}

void TfrmMain::ApplyTray()
{
    // Made when first shown: its native parts (a desktop bus query, a window) cost start-up time
    // that a run without the tray never needs.
    if (!TrayIcon) {
        if (!settings().showTray)
            return;
        // Without a status notifier host Qt falls back to an XEmbed icon, which Wayland does
        // not have: the icon would never show, and Qt warns. No tray, as on any such desktop.
        if (NativeWayland() && !trayAvailable_())
            return;
        TrayIcon = new QSystemTrayIcon(AppIcon(), this);
        TrayIcon->setObjectName(QStringLiteral("TrayIcon"));
        TrayIcon->setContextMenu(popTray);
        showPlaying();
    }
    TrayIcon->setVisible(settings().showTray);
}

bool TfrmMain::canHideOnMinimize() const
{
    // With no taskbar button and no tray icon nothing could bring the window back.
    return settings().showTray && trayAvailable_();
}

void TfrmMain::AppMinimize()
{
    if (settings().showTaskbar)
        return;
    if (!canHideOnMinimize()) {
        // No tray icon to come back by (no tray on this desktop): a taskbar button while
        // minimised, which the taskbar step takes away again once the window is back.
        SetTaskbarButton(this, true);
        return;
    }
    hide();
}

void TfrmMain::pmnuTitleClick()
{
    if (isHidden() || isMinimized()) {
        showNormal();
        raise();
        activateWindow();
    }
    // This window's own windows (the day dialog, the download window) have no button of their
    // own to come back by once minimised, with this one or by their title bar's button.
    for (QWidget *owned : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (owned->isWindow() && owned->isVisible() && owned->isMinimized())
            owned->showNormal();
    ApplyTaskbar();
}

void TfrmMain::BringToFront()
{
    guarded([this] { pmnuTitleClick(); });
    raise();
    activateWindow();
}

void TfrmMain::pmnuExitClick()
{
    close();
}

void TfrmMain::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    // Before the window is mapped, so the state goes into the property the WM reads.
    ApplyTaskbar();
    ApplyTray();
}

void TfrmMain::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        ApplyTaskbar();
    } else if (event->type() == QEvent::WindowStateChange && !isMinimized() &&
               static_cast<QWindowStateChangeEvent *>(event)->oldState() & Qt::WindowMinimized) {
        ApplyTaskbar(); // back from minimised, as the button minimising may have given it
    } else if (event->type() == QEvent::WindowStateChange && isMinimized()) {
        // After the minimise has happened, as the platform reports it.
        QTimer::singleShot(0, this, [this] {
            if (isMinimized())
                AppMinimize();
        });
    }
}

} // namespace morvane

#include "window/main_window.h"

#include "session/episode_session.h"
#include "settings/options_dialog.h"
#include "window/find_day_dialog.h"

#include <QCoreApplication>

namespace morvane {

void TfrmMain::ShowOptions()
{
    optionsDialog();
    // The tray menu stays usable during the modal showing: a second showing would refill the
    // dialog over what the user typed, so the open dialog only comes to the front.
    if (optionsOpen_) {
        frmOptions->raise();
        frmOptions->activateWindow();
        return;
    }

    // The application's name, which the window set to its title, at every showing.
    frmOptions->setWindowTitle(
        QStringLiteral("%1 환경설정").arg(QCoreApplication::applicationName()));
    Settings &settings = episodes_.settings();
    frmOptions->fill(settings);
    optionsOpen_ = true;
    const int result = frmOptions->exec();
    optionsOpen_ = false;
    if (result != QDialog::Accepted)
        return;

    // Exact comparison: a change of letter case or blanks is a new address. The reload still
    // expands the old template; a failure leaves here with only the address changed, and that
    // change is written too.
    const QString rss = frmOptions->feedAddress();
    if (rss != settings.rssUrl) {
        settings.rssUrl = rss;
        try {
            ReloadRSS();
        } catch (...) {
            writeSettings();
            throw;
        }
    }
    const QString urlFormat = settings.urlFormat;
    frmOptions->store(settings);
    // An open day dialog shows the address the template makes; its check answered for the old.
    if (frmFindDay && settings.urlFormat != urlFormat)
        frmFindDay->refresh();
    ApplyTaskbar();
    ApplyTray();
    // What OK confirmed is in the file at once, not only at the end: a crash or a power cut
    // would lose it.
    writeSettings();
    // Hidden in the tray, the window has no taskbar entry for the new button: a window manager
    // lists mapped windows only. Mapped minimised, the button brings it back.
    if (settings.showTaskbar && isHidden() && !closeConfirmed_)
        showMinimized();
}

void TfrmMain::ShowFindDay()
{
    if (!frmFindDay) {
        frmFindDay = new FindDayDialog(episodes_, prompts_, this);
        frmFindDay->setObjectName(QStringLiteral("frmFindDay"));
    }
    // A second call only brings the open dialog forward, keeping the day chosen there.
    if (!frmFindDay->isVisible())
        frmFindDay->chooseToday();
    // Minimised, it has no button of its own to come back by.
    frmFindDay->setWindowState(frmFindDay->windowState() & ~Qt::WindowMinimized);
    frmFindDay->show();
    frmFindDay->raise();
    frmFindDay->activateWindow();
}

void TfrmMain::sbtnOptionsClick()
{
    ShowOptions();
}

void TfrmMain::pmnuOptionsClick()
{
    ShowOptions();
}

} // namespace morvane

/*
 * Offers the search by day in the episode list's menu and the tray menu, and shows one dialog for
 * it. The dialog is made at the first call and then reused; it reaches the window only through the
 * functions handed to it in Commands. buildFindDay needs cmbList, popTray and the options item in
 * place first.
 */
#include "window/main_window.h"

#include "platform/http_client.h"
#include "window/find_day_dialog.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>

namespace morvane {

void TfrmMain::buildFindDay()
{
    // Ctrl+G is in the window's key table.
    auto *listAction = new QAction(QStringLiteral("날짜로 찾기…"), cmbList);
    listAction->setObjectName(QStringLiteral("listAction"));
    cmbList->addAction(listAction);
    cmbList->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(listAction, &QAction::triggered, this, [this] { guarded([this] { ShowFindDay(); }); });

    // In the tray menu right after the options item, wherever that stands.
    pmnuFindDay = new QAction(QStringLiteral("날짜로 찾기(&G)…"), popTray);
    pmnuFindDay->setObjectName(QStringLiteral("pmnuFindDay"));
    const QList<QAction *> items = popTray->actions();
    const qsizetype at = items.indexOf(pmnuOptions);
    // With the options item at 3 of 6, the new one goes in before items[4]. If options is last or
    // not found (-1), the null pointer makes insertAction append.
    popTray->insertAction(at >= 0 && at + 1 < items.size() ? items[at + 1] : nullptr, pmnuFindDay);
    connect(pmnuFindDay, &QAction::triggered, this, [this] { guarded([this] { ShowFindDay(); }); });
}

void TfrmMain::ShowFindDay()
{
    if (!frmFindDay) {
        FindDayDialog::Commands commands;
        // Read at each call, so a template changed in the settings reaches a dialog that already
        // exists.
        commands.urlFormat = [this] { return Settings.urlFormat; };
        commands.play = [this](const QString &a, const QString &title) {
            guarded([this, a, title] { PlayAddress(a, title); });
        };
        commands.download = [this](const QString &a) {
            guarded([this, a] {
                if (!refuseWhileDownloading())
                    DownloadAddress(a);
            });
        };
        commands.copy = [this](const QString &a) { guarded([this, a] { CopyAddress(a); }); };
        commands.headFailure =
            [this](const QString &a) -> std::optional<FindDayDialog::HeadFailure> {
            // Not run through guarded: the dialog gets the failure as a value to show itself. The
            // flag is true when the server answered with an error status and false for other
            // errors.
            try {
                IdHTTP.Head(a);
            } catch (const HttpStatusError &e) {
                return FindDayDialog::HeadFailure{e.message(), true};
            } catch (const Error &e) {
                return FindDayDialog::HeadFailure{e.message(), false};
            }
            return std::nullopt;
        };
        frmFindDay = new FindDayDialog(std::move(commands), this);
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

} // namespace morvane

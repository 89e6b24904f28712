/*
 * Tells download ends through the main window's tray icon, with a local NotificationClient in
 * place of the bus client. Each notice looks the icon up afresh, and is dropped if the icon is
 * missing, hidden or can't show messages.
 */
#include "app/download_end_notices.h"

#include "session/episode_session.h"
#include "window/main_window.h"

#include <QPointer>
#include <QSystemTrayIcon>

namespace morvane {

// On Windows the notice is the tray icon's balloon; a click on it opens the download's folder.
class NotificationClient : public QObject
{
public:
    NotificationClient(TfrmMain &main, EpisodeSession &episodes) : main_(main), episodes_(episodes)
    {
    }

    void notify(const QString &summary, const QString &body, const QString &folder, bool failed)
    {
        // The tray icon comes and goes with the options.
        QSystemTrayIcon *tray = main_.findChild<QSystemTrayIcon *>(QStringLiteral("TrayIcon"));
        if (!tray || !tray->isVisible() || !QSystemTrayIcon::supportsMessages())
            return;
        // Connects once per icon; doing it for each notice would make one click open the folder
        // several times.
        if (tray != tray_) {
            tray_ = tray;
            connect(tray, &QSystemTrayIcon::messageClicked, this, [this] {
                if (!folder_.isEmpty())
                    episodes_.openFolder(folder_);
            });
        }
        // messageClicked carries no data, so a click opens the latest notice's folder.
        folder_ = folder;
        tray->showMessage(summary, body,
                          failed ? QSystemTrayIcon::Warning : QSystemTrayIcon::Information);
    }

private:
    TfrmMain &main_;
    EpisodeSession &episodes_;
    // Becomes null when the icon is deleted, so a new one is connected even at the same address.
    QPointer<QSystemTrayIcon> tray_;
    QString folder_;
};

DownloadEndNotices::DownloadEndNotices(TfrmMain &main, EpisodeSession &episodes)
    : notices_(std::make_unique<NotificationClient>(main, episodes))
{
    listen(main, episodes, notices_.get(),
           [this](const Notice &n) { notices_->notify(n.summary, n.body, n.folder, n.failed); });
}

DownloadEndNotices::~DownloadEndNotices() = default;

} // namespace morvane

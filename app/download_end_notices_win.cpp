#include "app/download_end_notices.h"

#include "platform/file_names.h"
#include "session/download_job.h"
#include "session/episode_session.h"
#include "window/main_window.h"

#include <QApplication>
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
        if (tray != tray_) {
            tray_ = tray;
            connect(tray, &QSystemTrayIcon::messageClicked, this, [this] {
                if (!folder_.isEmpty())
                    episodes_.openFolder(folder_);
            });
        }
        folder_ = folder;
        tray->showMessage(summary, body,
                          failed ? QSystemTrayIcon::Warning : QSystemTrayIcon::Information);
    }

private:
    TfrmMain &main_;
    EpisodeSession &episodes_;
    QPointer<QSystemTrayIcon> tray_;
    QString folder_;
};

namespace {

// The main window or one of its own windows (the download window, a box) has the focus.
bool userIsHere(const TfrmMain &main)
{
    if (!main.isVisible() || main.isMinimized())
        return false;
    for (const QWidget *w = QApplication::activeWindow(); w; w = w->parentWidget())
        if (w == &main)
            return true;
    return false;
}

} // namespace

DownloadEndNotices::DownloadEndNotices(TfrmMain &main, EpisodeSession &episodes)
    : notices_(std::make_unique<NotificationClient>(main, episodes))
{
    QObject::connect(&episodes.download(), &DownloadJob::ended, notices_.get(),
                     [this, &main](bool succeeded, const QString &path, const QString &reason) {
                         if (userIsHere(main))
                             return;
                         if (succeeded)
                             notices_->notify(QStringLiteral("다운로드 완료"),
                                              ExtractFileName(path), ExtractFilePath(path), false);
                         else
                             notices_->notify(QStringLiteral("다운로드 실패"),
                                              reason.isEmpty() ? ExtractFileName(path) : reason,
                                              ExtractFilePath(path), true);
                     });
}

DownloadEndNotices::~DownloadEndNotices() = default;

} // namespace morvane

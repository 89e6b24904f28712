#include "app/download_end_notices.h"

#include "app/desktop_id.h"
#include "desktop/notification_client.h"
#include "platform/file_names.h"
#include "session/download_job.h"
#include "session/episode_session.h"
#include "window/main_window.h"

#include <QApplication>

namespace morvane {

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
    : notices_(std::make_unique<NotificationClient>(
          QString::fromLatin1(kDesktopEntryId), QString::fromLatin1(kDesktopEntryId),
          [&episodes](const QString &folder) { episodes.openFolder(folder); }))
{
    QObject::connect(
        &episodes.download(), &DownloadJob::ended, notices_.get(),
        [this, &main, &episodes](bool succeeded, const QString &path, const QString &reason) {
            // A download the program started itself has its own notice.
            if (userIsHere(main) || episodes.download().unattended())
                return;
            if (succeeded)
                notices_->notify(QStringLiteral("다운로드 완료"), ExtractFileName(path),
                                 ExtractFilePath(path));
            else
                notices_->notify(QStringLiteral("다운로드 실패"),
                                 reason.isEmpty() ? ExtractFileName(path) : reason,
                                 ExtractFilePath(path));
        });
}

DownloadEndNotices::~DownloadEndNotices() = default;

} // namespace morvane

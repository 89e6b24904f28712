/*
 * Sends download ends to the desktop's notification client, while the shared listen decides which
 * ones are told.
 */
#include "app/download_end_notices.h"

#include "app/desktop_id.h"
#include "desktop/notification_client.h"
#include "session/episode_session.h"

namespace morvane {

DownloadEndNotices::DownloadEndNotices(TfrmMain &main, EpisodeSession &episodes)
    : notices_(std::make_unique<NotificationClient>(
          QString::fromLatin1(kDesktopEntryId), QString::fromLatin1(kDesktopEntryId),
          [&episodes](const QString &folder) { episodes.openFolder(folder); }))
{
    // The client is also the connection's context, so nothing is delivered after it is destroyed.
    listen(main, episodes, notices_.get(),
           [this](const Notice &n) { notices_->notify(n.summary, n.body, n.folder); });
}

DownloadEndNotices::~DownloadEndNotices() = default;

} // namespace morvane

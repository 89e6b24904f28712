/*
 * Ties the episode watch and the automatic download to one notification client, whose buttons lead
 * back into the episode session. The watch's signal becomes a notice offering to play or download,
 * the download's end one that reports success or failure. The session is captured by reference
 * throughout, so it has to outlive this object.
 */
#include "app/away_notifications.h"

#include "app/desktop_id.h"
#include "desktop/notification_client.h"
#include "platform/file_names.h"
#include "platform/text_codec.h"
#include "session/auto_download.h"
#include "session/episode_session.h"
#include "session/episode_watch.h"

namespace morvane {

AwayNotifications::AwayNotifications(EpisodeWatch &watch, AutoDownload &download,
                                     EpisodeSession &episodes)
{
    auto client = std::make_unique<NotificationClient>(
        QString::fromLatin1(kDesktopEntryId), QString::fromLatin1(kDesktopEntryId),
        [&episodes](const QString &folder) { episodes.openFolder(folder); });
    // The plain pointer is taken before the move because notices_ is typed QObject and has no
    // notify.
    NotificationClient *notices = client.get();
    notices_ = std::move(client);
    // The client is the connection's context, so destroying it also disconnects the lambda holding
    // its pointer.
    QObject::connect(
        &watch, &EpisodeWatch::newEpisode, notices,
        [notices, &episodes](const QString &title, const QString &address) {
            notices->notify(
                QStringLiteral("새 방송"), title,
                {{QStringLiteral("play"), QStringLiteral("재생"),
                  [&episodes, title, address] { episodes.playAddress(address, title); }},
                 {QStringLiteral("download"), QStringLiteral("다운로드"), [&episodes, address] {
                      // A true result means the request was refused, so a second download isn't
                      // started.
                      if (!episodes.refuseWhileDownloading())
                          episodes.downloadAddress(address);
                  }}});
        });
    QObject::connect(
        &download, &AutoDownload::ended, notices,
        [notices, &episodes](bool ok, const QString &path, const QString &reason) {
            const QString folder = ExtractFilePath(path);
            if (!ok) {
                notices->notify(QStringLiteral("다운로드 실패"),
                                reason.isEmpty() ? ExtractFileName(path) : reason, folder);
                return;
            }
            // The buttons run later, so they hold copies of path and folder.
            notices->notify(QStringLiteral("다운로드 완료"), ExtractFileName(path),
                            {{QStringLiteral("play"), QStringLiteral("재생"),
                              [&episodes, path] { episodes.playFile(ToAnsi(path)); }},
                             {QStringLiteral("open-folder"), QStringLiteral("폴더 열기"),
                              [&episodes, folder] { episodes.openFolder(folder); }}});
        });
}

AwayNotifications::~AwayNotifications() = default;

} // namespace morvane

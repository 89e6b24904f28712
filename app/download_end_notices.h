#pragma once

#include <memory>

namespace morvane {

class EpisodeSession;
class NotificationClient;
class TfrmMain;

// The end of a download told on the desktop while the user is elsewhere (the main window in the
// tray, minimised or behind another window); the download window's own question stays as it is.
// (The desktop's side, the notification service on the bus, is `desktop/notification_client.h`.)
class DownloadEndNotices
{
public:
    DownloadEndNotices(TfrmMain &main, EpisodeSession &episodes);
    ~DownloadEndNotices();
    DownloadEndNotices(const DownloadEndNotices &) = delete;
    DownloadEndNotices &operator=(const DownloadEndNotices &) = delete;

private:
    std::unique_ptr<NotificationClient> notices_;
};

} // namespace morvane

#pragma once

#include <memory>

namespace morvane {

class DownloadJob;
class DownloadNotices;
class EpisodeSession;
class TfrmMain;

// The end of a download told on the desktop while the user is elsewhere (the main window in the
// tray, minimised or behind another window); the download window's own question stays as it is.
// (The desktop's side, the notification service on the bus, is `desktop/download_notices.h`.)
class DownloadNotifications
{
public:
    DownloadNotifications(TfrmMain &main, EpisodeSession &episodes);
    ~DownloadNotifications();
    DownloadNotifications(const DownloadNotifications &) = delete;
    DownloadNotifications &operator=(const DownloadNotifications &) = delete;

private:
    std::unique_ptr<DownloadNotices> notices_;
};

} // namespace morvane

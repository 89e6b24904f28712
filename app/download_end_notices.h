#pragma once

#include <QString>
#include <functional>
#include <memory>

class QObject;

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
    struct Notice
    {
        QString summary;
        QString body;
        QString folder;
        bool failed = false;
    };
    // Hands `tell` each download's end that comes while the user is elsewhere; the same on every
    // system, which differ in how they tell it.
    static void listen(TfrmMain &main, EpisodeSession &episodes, QObject *context,
                       std::function<void(const Notice &)> tell);

    std::unique_ptr<NotificationClient> notices_;
};

} // namespace morvane

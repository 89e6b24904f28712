#pragma once

#include <QObject>

#include <memory>

namespace morvane {

class AutoDownload;
class EpisodeSession;
class EpisodeWatch;

// What happened while the listener was away, told on the desktop whatever window is in front:
// a new episode ("새 방송", with "재생" and "다운로드") and the end of its automatic download
// ("다운로드 완료" with "재생" and "폴더 열기", or "다운로드 실패" with the reason).
class AwayNotifications
{
public:
    AwayNotifications(EpisodeWatch &watch, AutoDownload &download, EpisodeSession &episodes);
    ~AwayNotifications();
    AwayNotifications(const AwayNotifications &) = delete;
    AwayNotifications &operator=(const AwayNotifications &) = delete;

private:
    std::unique_ptr<QObject> notices_; // the notification service's client, where there is one
};

} // namespace morvane

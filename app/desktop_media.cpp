#include "app/desktop_media.h"

#include "app/desktop_id.h"
#include "desktop/media_controls.h"
#include "desktop/mpris_service.h"
#include "platform/media/media_player.h"
#include "player/player_control.h"
#include "window/main_window.h"

#include "platform/text_codec.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <cmath>

namespace morvane {

// The handlers of the window's buttons, its seek bar and its tray menu.
class DesktopMedia::Controls : public MediaControls
{
public:
    explicit Controls(TfrmMain &main) : main_(main), icon_(installedIcon()) {}

    MediaState state() const override
    {
        MediaState s;
        switch (main_.mediaPlayer().mode()) {
        case MediaPlayer::Playing:
            s.status = MediaState::Status::Playing;
            break;
        case MediaPlayer::Paused:
            s.status = MediaState::Status::Paused;
            break;
        default:
            break;
        }
        s.loaded = main_.playerControl().loaded();
        s.medium = main_.playerControl().medium();
        s.title = main_.playerControl().mediumTitle();
        s.lengthMs = main_.mediaPlayer().length();
        s.positionMs = main_.mediaPlayer().position();
        s.rate = main_.playerControl().speed();
        s.volume = main_.playerControl().muted() ? 0.0 : main_.playerControl().volume() / 100.0;
        // The open episode's feed, or the feed listed when what plays is no listed episode (a
        // day's episode, a downloaded file): the same show.
        const RSSItems &episodes = main_.episodes();
        const std::optional<int> at = main_.openEpisodeIndex();
        if (!episodes.empty()) {
            const RSSItem &from = episodes[static_cast<std::size_t>(at.value_or(0))];
            s.album = FromAnsi(from.channelTitle);
            const QUrl image(FromAnsi(from.channelImage), QUrl::StrictMode);
            if (image.isValid() && (image.scheme() == u"http" || image.scheme() == u"https"))
                s.artUrl = image.toString(QUrl::FullyEncoded);
        }
        if (s.artUrl.isEmpty())
            s.artUrl = icon_;
        s.canGoNext = main_.hasNextEpisode();
        s.canGoPrevious = main_.hasPreviousEpisode();
        return s;
    }
    void startClick() override { main_.playerControl().sbtnStartClick(); }
    void stopClick() override { main_.playerControl().sbtnStopClick(); }
    void seekTo(qint64 ms) override { main_.playerControl().seekTo(static_cast<int>(ms)); }
    void setRate(double factor) override { main_.playerControl().setSpeed(factor); }
    void setVolume(double level) override
    {
        main_.playerControl().setVolume(static_cast<int>(std::lround(level * 100)));
    }
    // Not during a download: a box in answer to a media key would only puzzle, so silently.
    void nextClick() override
    {
        if (!main_.refuseOpenWhileDownloading(true))
            main_.PlayNextEpisode();
    }
    void previousClick() override
    {
        if (!main_.refuseOpenWhileDownloading(true))
            main_.PlayPreviousEpisode();
    }
    void raiseWindow() override { main_.BringToFront(); }
    void askToQuit() override { main_.pmnuExitClick(); }

private:
    // The icon an installed copy put beside its program: <prefix>/share/icons/hicolor/...
    static QString installedIcon()
    {
        const QString name = QStringLiteral("../share/icons/hicolor/256x256/apps/%1.png")
                                 .arg(QString::fromLatin1(kDesktopEntryId));
        const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(name);
        return QFileInfo(path).isFile()
                   ? QUrl::fromLocalFile(QDir::cleanPath(path)).toString(QUrl::FullyEncoded)
                   : QString();
    }

    TfrmMain &main_;
    QString icon_;
};

DesktopMedia::DesktopMedia(TfrmMain &main)
    : controls_(std::make_unique<Controls>(main)),
      service_(MprisService::Export(*controls_, QString::fromLatin1(kDesktopEntryId)))
{
    if (!service_)
        return;
    MprisService *service = service_.get();
    // Queued after the player row's own handler, so the pictures are already up to date.
    QObject::connect(&main.mediaPlayer(), &MediaPlayer::notify, service, &MprisService::refresh,
                     Qt::QueuedConnection);
    QObject::connect(&main.playerControl(), &PlayerControl::seeked, service,
                     [service](int ms) { service->announceSeek(ms); });
    // A speed or volume from the keys or the menus: the bus hears of it too.
    QObject::connect(&main.playerControl(), &PlayerControl::soundChanged, service,
                     &MprisService::refresh);
}

DesktopMedia::~DesktopMedia() = default;

} // namespace morvane

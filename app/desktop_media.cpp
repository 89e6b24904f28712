#include "app/desktop_media.h"

#include "app/desktop_id.h"
#include "desktop/media_controls.h"
#include "desktop/mpris_service.h"
#include "platform/media/media_player.h"
#include "platform/text_codec.h"
#include "session/episode_session.h"
#include "session/playback_session.h"
#include "window/main_window.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <cmath>

namespace morvane {

// The sessions' commands; the window follows them as it follows its own buttons.
class DesktopMedia::Controls : public MediaControls
{
public:
    Controls(EpisodeSession &episodes, PlaybackSession &playback, TfrmMain &main)
        : episodes_(episodes), playback_(playback), main_(main), icon_(installedIcon())
    {
    }

    MediaState state() const override
    {
        MediaState s;
        switch (playback_.mode()) {
        case MediaPlayer::Playing:
            s.status = MediaState::Status::Playing;
            break;
        case MediaPlayer::Paused:
            s.status = MediaState::Status::Paused;
            break;
        default:
            break;
        }
        s.loaded = playback_.loaded();
        s.canStart = episodes_.newestIndex().has_value();
        s.medium = playback_.medium();
        s.title = playback_.title();
        s.lengthMs = playback_.lengthMs();
        s.positionMs = playback_.positionMs();
        s.rate = playback_.speed();
        s.volume = playback_.muted() ? 0.0 : playback_.volume() / 100.0;
        // The open episode's feed, or the feed listed when what plays is no listed episode (a
        // day's episode, a downloaded file): the same show.
        const RSSItems &episodes = episodes_.episodes();
        const std::optional<int> at = episodes_.openEpisodeIndex();
        if (!episodes.empty()) {
            const RSSItem &from = episodes[static_cast<std::size_t>(at.value_or(0))];
            s.album = FromAnsi(from.channelTitle);
            const QUrl image(FromAnsi(from.channelImage), QUrl::StrictMode);
            if (image.isValid() && (image.scheme() == u"http" || image.scheme() == u"https"))
                s.artUrl = image.toString(QUrl::FullyEncoded);
        }
        if (s.artUrl.isEmpty())
            s.artUrl = icon_;
        s.canGoNext = episodes_.hasNextEpisode();
        s.canGoPrevious = episodes_.hasPreviousEpisode();
        return s;
    }
    void startClick() override
    {
        // The media key with nothing open: today's episode, or the one the list shows picked.
        if (playback_.loaded())
            playback_.playPause();
        else
            episodes_.playSelectedOrNewest();
    }
    void stopClick() override { playback_.stop(); }
    void seekTo(qint64 ms) override { playback_.seekTo(static_cast<int>(ms)); }
    void setRate(double factor) override { playback_.setSpeed(factor); }
    void setVolume(double level) override
    {
        playback_.setVolume(static_cast<int>(std::lround(level * 100)));
    }
    // Not during a download: a box in answer to a media key would only puzzle, so silently.
    void nextClick() override
    {
        if (!episodes_.refuseOpenWhileDownloading(true))
            episodes_.playNextEpisode();
    }
    void previousClick() override
    {
        if (!episodes_.refuseOpenWhileDownloading(true))
            episodes_.playPreviousEpisode();
    }
    void raiseWindow() override { main_.BringToFront(); }
    void askToQuit() override { main_.close(); }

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

    EpisodeSession &episodes_;
    PlaybackSession &playback_;
    TfrmMain &main_;
    QString icon_;
};

DesktopMedia::DesktopMedia(EpisodeSession &episodes, PlaybackSession &playback, TfrmMain &main)
    : controls_(std::make_unique<Controls>(episodes, playback, main)),
      service_(MprisService::Export(*controls_, QString::fromLatin1(kDesktopEntryId)))
{
    if (!service_)
        return;
    MprisService *service = service_.get();
    // After the player row, which listened first, so the pictures are already up to date.
    QObject::connect(&playback, &PlaybackSession::stateChanged, service, &MprisService::refresh);
    QObject::connect(&playback, &PlaybackSession::titleChanged, service, &MprisService::refresh);
    QObject::connect(&playback, &PlaybackSession::seeked, service,
                     [service](int ms) { service->announceSeek(ms); });
    // A speed or volume from the keys or the menus: the bus hears of it too.
    QObject::connect(&playback, &PlaybackSession::soundChanged, service, &MprisService::refresh);
    // The list decides whether there is a next or a previous episode.
    QObject::connect(&episodes, &EpisodeSession::episodesChanged, service, &MprisService::refresh);
    QObject::connect(&episodes, &EpisodeSession::reloadStarted, service, &MprisService::refresh);
}

// Defined here because unique_ptr can delete Controls and MprisService only where they are
// complete types.
DesktopMedia::~DesktopMedia() = default;

} // namespace morvane

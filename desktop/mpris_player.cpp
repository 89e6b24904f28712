/*
 * Turns calls on the bus's player interface into MediaControls commands. The getters read the
 * state at once, while the methods queue a lambda through the service's later(), so their checks
 * see the state when the command runs, not when the call came in. Times are converted here between
 * the bus's microseconds and the player's milliseconds.
 */
#include "desktop/mpris_player.h"

#include "desktop/media_controls.h"
#include "desktop/mpris_service.h"

namespace morvane {

namespace {

constexpr qint64 kUsPerMs = 1000;

} // namespace

MprisPlayer::MprisPlayer(MprisService *service) : QDBusAbstractAdaptor(service), service_(service)
{
}

QString MprisPlayer::playbackStatus() const
{
    switch (service_->controls().state().status) {
    case MediaState::Status::Playing:
        return QStringLiteral("Playing");
    case MediaState::Status::Paused:
        return QStringLiteral("Paused");
    case MediaState::Status::Stopped:
        break;
    }
    return QStringLiteral("Stopped");
}

QVariantMap MprisPlayer::metadata() const
{
    return service_->playerProperties().value(QStringLiteral("Metadata")).toMap();
}

qlonglong MprisPlayer::position() const
{
    return service_->controls().state().positionMs * kUsPerMs;
}

bool MprisPlayer::canPlay() const
{
    return service_->controls().state().loaded;
}

void MprisPlayer::PlayPause()
{
    service_->later([this] {
        if (canPlay())
            service_->controls().startClick();
    });
}

void MprisPlayer::Play()
{
    service_->later([this] {
        // The start button also pauses, so without the status check a second Play would pause the
        // track.
        if (canPlay() && service_->controls().state().status != MediaState::Status::Playing)
            service_->controls().startClick();
    });
}

void MprisPlayer::Pause()
{
    service_->later([this] {
        if (canPlay() && service_->controls().state().status == MediaState::Status::Playing)
            service_->controls().startClick();
    });
}

void MprisPlayer::Stop()
{
    service_->later([this] {
        if (canPlay())
            service_->controls().stopClick();
    });
}

void MprisPlayer::Seek(qlonglong offsetUs)
{
    service_->later([this, offsetUs] {
        const MediaState s = service_->controls().state();
        if (!s.loaded)
            return;
        // A jump back beyond the start lands on 0: from 3000 ms, an offset of -5000000 gives
        // -2000, raised to 0.
        const qint64 target = std::max<qint64>(0, s.positionMs + offsetUs / kUsPerMs);
        // Past the end would mean the next track, and there is none.
        if (target > s.lengthMs)
            return;
        service_->controls().seekTo(target);
    });
}

void MprisPlayer::SetPosition(const QDBusObjectPath &trackId, qlonglong positionUs)
{
    // Copied out, since the lambda runs after this call has returned and trackId may be gone.
    const QString track = trackId.path();
    service_->later([this, track, positionUs] {
        const MediaState s = service_->controls().state();
        // A request for a track that is no longer open is stale.
        if (!s.loaded || track != service_->trackId())
            return;
        // The sign is tested in microseconds, because -500 / 1000 truncates to 0 and would pass as
        // the start.
        if (positionUs < 0 || positionUs / kUsPerMs > s.lengthMs)
            return;
        service_->controls().seekTo(positionUs / kUsPerMs);
    });
}

} // namespace morvane

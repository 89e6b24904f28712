/*
 * Answers the player interface of the bus. Property reads come from the controls' current state,
 * while commands are queued with later(), so conditions such as canPlay() are checked when a
 * command runs and not when it arrives. Rate, volume and seek each have a pending slot: a filled
 * slot means that a run is already queued, and that run empties it before it calls the controls.
 * Times are microseconds on the bus and milliseconds in the controls.
 */
#include "desktop/mpris_player.h"

#include "desktop/media_controls.h"
#include "desktop/mpris_service.h"

#include <algorithm>
#include <cmath>
#include <utility>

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

// Taken from the map that refresh() announces, so reads and change signals agree.
// playerProperties() must not call this in turn, or the two would recurse without end.
QVariantMap MprisPlayer::metadata() const
{
    return service_->playerProperties().value(QStringLiteral("Metadata")).toMap();
}

qlonglong MprisPlayer::position() const
{
    return service_->controls().state().positionMs * kUsPerMs;
}

double MprisPlayer::rate() const
{
    return service_->controls().state().rate;
}

void MprisPlayer::setRate(double factor)
{
    // NaN fails both comparisons and is refused with the rest.
    if (!(factor >= kMinimumRate && factor <= kMaximumRate))
        return;
    // Tests whether a value was waiting, not what it was. Writes of 1.0, 1.25 and 1.5 in one burst
    // queue a single run, which sets 1.5.
    if (std::exchange(pendingRate_, factor))
        return; // the queued run takes the newest
    service_->later([this] {
        // The slot is full here, as only this run empties it. Emptying it before the handler lets
        // a write that arrives during the handler queue a run of its own.
        const double latest = *std::exchange(pendingRate_, std::nullopt);
        if (canPlay())
            service_->controls().setRate(latest);
    });
}

double MprisPlayer::volume() const
{
    return service_->controls().state().volume;
}

void MprisPlayer::setVolume(double level)
{
    // NaN would pass through the clamp below, since its comparisons with both bounds are false.
    if (std::isnan(level))
        return;
    level = std::clamp(level, 0.0, 1.0);
    if (std::exchange(pendingVolume_, level))
        return;
    service_->later([this] {
        const double latest = *std::exchange(pendingVolume_, std::nullopt);
        if (canPlay())
            service_->controls().setVolume(latest);
    });
}

bool MprisPlayer::canGoNext() const
{
    return service_->controls().state().canGoNext;
}

bool MprisPlayer::canGoPrevious() const
{
    return service_->controls().state().canGoPrevious;
}

void MprisPlayer::Next()
{
    service_->later([this] {
        if (canGoNext())
            service_->controls().nextClick();
    });
}

void MprisPlayer::Previous()
{
    service_->later([this] {
        if (canGoPrevious())
            service_->controls().previousClick();
    });
}

bool MprisPlayer::canPlay() const
{
    return service_->controls().state().loaded;
}

bool MprisPlayer::canStart() const
{
    const MediaState s = service_->controls().state();
    return s.loaded || s.canStart;
}

void MprisPlayer::PlayPause()
{
    service_->later([this] {
        if (canStart())
            service_->controls().startClick();
    });
}

void MprisPlayer::Play()
{
    service_->later([this] {
        // startClick() is the start/pause button, so pressing it while playing would pause;
        // Pause() has the opposite check for the same reason.
        if (canStart() && service_->controls().state().status != MediaState::Status::Playing)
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
    const bool queued = pendingSeek_.has_value();
    PendingSeek &p = pendingSeek_ ? *pendingSeek_ : pendingSeek_.emplace(PendingSeek{});
    // Held far beyond any length, so a long burst cannot overflow.
    constexpr qint64 kBound = qint64(1) << 60;
    // Adds to what already waits, a SetPosition included: position 60000000 followed by an offset
    // of 5000000 ends at 65000 ms.
    p.offsetUs = std::clamp<qint64>(p.offsetUs + std::clamp<qint64>(offsetUs, -kBound, kBound),
                                    -kBound, kBound);
    if (!queued)
        service_->later([this] { runSeek(); });
}

void MprisPlayer::SetPosition(const QDBusObjectPath &trackId, qlonglong positionUs)
{
    const bool queued = pendingSeek_.has_value();
    // Drops earlier offsets, as they were meant from a place this request overrides. Offsets that
    // come later count from the new position.
    pendingSeek_ = PendingSeek{trackId.path(), positionUs, 0};
    if (!queued)
        service_->later([this] { runSeek(); });
}

void MprisPlayer::runSeek()
{
    const PendingSeek p = *std::exchange(pendingSeek_, std::nullopt);
    const MediaState s = service_->controls().state();
    if (!s.loaded)
        return;
    qint64 fromMs = s.positionMs;
    if (p.track) {
        // A request for a track that is no longer open is stale.
        if (*p.track != service_->trackId())
            return;
        // The sign is tested before the division, which rounds toward zero: -1 / 1000 is 0 and
        // would pass as the start.
        if (p.fromUs < 0 || p.fromUs / kUsPerMs > s.lengthMs)
            return;
        fromMs = p.fromUs / kUsPerMs;
        if (p.offsetUs == 0) {
            service_->controls().seekTo(fromMs);
            return;
        }
    }
    // A jump before the start stops at 0: from 3000 ms, an offset of -5000000 gives -2000 and so
    // 0.
    const qint64 target = std::max<qint64>(0, fromMs + p.offsetUs / kUsPerMs);
    // Past the end would mean the next track, and there is none.
    if (target > s.lengthMs)
        return;
    service_->controls().seekTo(target);
}

} // namespace morvane

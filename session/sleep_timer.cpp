#include "session/sleep_timer.h"

#include "platform/media/media_player.h"
#include "session/playback_session.h"

#include <algorithm>

namespace morvane {

namespace {

// The fade's steps: fine enough to sound smooth, few enough to cost nothing.
constexpr int kFadeStepMs = 250;

} // namespace

SleepTimer::SleepTimer(PlaybackSession &playback, QObject *parent)
    : QObject(parent), playback_(playback)
{
    alarm_.setSingleShot(true);
    alarm_.setTimerType(Qt::PreciseTimer);
    connect(&alarm_, &QTimer::timeout, this, &SleepTimer::step);
    connect(&playback_, &PlaybackSession::stateChanged, this, [this](int mode) {
        if (mode == MediaPlayer::Stopped)
            cancel();
        else if (mode_ == Mode::UntilEnd)
            arm(); // paused or playing again: the end moved
    });
    connect(&playback_, &PlaybackSession::mediumChanged, this, &SleepTimer::cancel);
    connect(&playback_, &PlaybackSession::ended, this, &SleepTimer::cancel);
    connect(&playback_, &PlaybackSession::seeked, this, [this] {
        if (mode_ == Mode::UntilEnd)
            arm();
    });
    connect(&playback_, &PlaybackSession::soundChanged, this, [this] {
        // The listener's own choice during the fade is what comes back after it.
        if (fullVolume_ >= 0)
            fullVolume_ = playback_.volume();
        if (mode_ == Mode::UntilEnd)
            arm(); // another speed
    });
}

SleepTimer::~SleepTimer()
{
    restoreVolume();
}

bool SleepTimer::setMinutes(int minutes)
{
    if (minutes == 0) {
        cancel();
        return true;
    }
    if (minutes < 1 || minutes > kMaxMinutes || !setDelayMs(qint64(minutes) * 60'000))
        return false;
    minutes_ = minutes;
    return true;
}

bool SleepTimer::setDelayMs(qint64 ms)
{
    if (ms <= 0 || !playback_.loaded())
        return false;
    restoreVolume();
    mode_ = Mode::Delay;
    minutes_ = 0;
    deadline_ = QDeadlineTimer(ms, Qt::PreciseTimer);
    arm();
    emit changed();
    return true;
}

bool SleepTimer::setUntilEnd()
{
    if (!playback_.loaded())
        return false;
    restoreVolume();
    mode_ = Mode::UntilEnd;
    arm();
    emit changed();
    return true;
}

void SleepTimer::cancel()
{
    alarm_.stop();
    restoreVolume();
    if (mode_ == Mode::Off)
        return;
    mode_ = Mode::Off;
    emit changed();
}

std::optional<qint64> SleepTimer::remainingMs() const
{
    switch (mode_) {
    case Mode::Off:
        return std::nullopt;
    case Mode::Delay:
        return deadline_.remainingTime();
    case Mode::UntilEnd: {
        const double speed = playback_.speed() > 0 ? playback_.speed() : 1.0;
        const qint64 left = std::max(0, playback_.lengthMs() - playback_.positionMs());
        return qint64(double(left) / speed);
    }
    }
    return std::nullopt;
}

QString SleepTimer::text(QTime now) const
{
    const std::optional<qint64> left = remainingMs();
    if (!left)
        return QString();
    // To the nearest second: a timer set a moment ago for 90 minutes reads as that.
    const int seconds = int((*left + 500) / 1000);
    return QStringLiteral("취침 %1").arg(now.addSecs(seconds).toString(u"HH:mm"));
}

void SleepTimer::arm()
{
    if (mode_ == Mode::Off)
        return;
    // Until the end counts only while it plays: paused, the end does not come nearer.
    if (mode_ == Mode::UntilEnd && playback_.mode() != MediaPlayer::Playing) {
        alarm_.stop();
        restoreVolume();
        return;
    }
    const qint64 left = remainingMs().value_or(0);
    if (left > fadeMs_) {
        restoreVolume();
        alarm_.start(std::chrono::milliseconds(left - fadeMs_));
        return;
    }
    step();
}

void SleepTimer::step()
{
    if (mode_ == Mode::Off)
        return;
    const qint64 left = remainingMs().value_or(0);
    if (left > fadeMs_) {
        arm(); // woke early, or the end moved away
        return;
    }
    if (mode_ == Mode::Delay && left <= 0) {
        finish();
        return;
    }
    if (fullVolume_ < 0)
        fullVolume_ = playback_.volume();
    playback_.setOutputVolume(int(qint64(fullVolume_) * left / std::max(fadeMs_, 1)));
    // Until the end: the episode's own end (ended) finishes it.
    alarm_.start(std::chrono::milliseconds(std::clamp<qint64>(left, 1, kFadeStepMs)));
}

void SleepTimer::finish()
{
    alarm_.stop();
    mode_ = Mode::Off;
    if (playback_.mode() == MediaPlayer::Playing)
        playback_.playPause();
    playback_.rememberPosition();
    restoreVolume();
    emit changed();
}

void SleepTimer::restoreVolume()
{
    if (fullVolume_ < 0)
        return;
    playback_.setOutputVolume(fullVolume_);
    fullVolume_ = -1;
}

} // namespace morvane

#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QString>
#include <QTime>
#include <QTimer>

#include <optional>

namespace morvane {

class PlaybackSession;

// "취침 예약": after a time, or at the end of the open episode, the sound fades over the last
// seconds and playback pauses, its place kept; the volume setting is given back for the next
// play. A stop, another medium or the episode's end cancels it. It counts on the monotonic
// clock, so a change of the system time neither brings the pause forward nor repeats it.
class SleepTimer : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxMinutes = 600;
    static constexpr int kFadeMs = 10'000;

    explicit SleepTimer(PlaybackSession &playback, QObject *parent = nullptr);
    ~SleepTimer() override;

    // Pauses `minutes` (1-600) from now; 0 turns the timer off. False (and nothing changes)
    // for a value outside that range or while nothing is loaded.
    bool setMinutes(int minutes);
    bool setDelayMs(qint64 ms);
    // Pauses where the open episode ends ("이 방송 끝까지"), the fade before its last seconds.
    bool setUntilEnd();
    void cancel();

    bool active() const { return mode_ != Mode::Off; }
    bool untilEnd() const { return mode_ == Mode::UntilEnd; }
    // The minutes it was set to (the menu's checked item); 0 while off or until the end.
    int minutes() const { return mode_ == Mode::Delay ? minutes_ : 0; }
    // How long until the pause, on the monotonic clock; none while off.
    std::optional<qint64> remainingMs() const;
    // "취침 HH:MM", the wall-clock time of the pause as seen from `now`; empty while off.
    QString text(QTime now = QTime::currentTime()) const;

    // Tests shorten the fade.
    void setFadeMs(int ms) { fadeMs_ = ms; }

signals:
    void changed(); // set, cancelled or run out

private:
    enum class Mode { Off, Delay, UntilEnd };

    void arm();
    void step();
    void finish();
    void restoreVolume();

    PlaybackSession &playback_;
    Mode mode_ = Mode::Off;
    QDeadlineTimer deadline_;
    QTimer alarm_;
    int fadeMs_ = kFadeMs;
    int minutes_ = 0;
    int fullVolume_ = -1; // the listener's volume while the fade runs
};

} // namespace morvane

#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <array>
#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;

namespace morvane {

class MediaPlayer;
class PositionStore;
class Prompts;
class SeekBar;
class SoundStore;

// The main window's player row, which this class drives; the window owns the widgets.
struct PlayerWidgets
{
    QAbstractButton *sbtnOpen;
    QAbstractButton *sbtnStart;
    QAbstractButton *sbtnStop;
    SeekBar *prgPlay;
    QLabel *lblTimePlay;
    QLabel *lblTimeFull;
};

// Opening media and the player row's behaviour: the start/stop buttons and their pictures, the
// player's notifications, the timer and the seek bar.
class PlayerControl : public QObject
{
    Q_OBJECT
public:
    PlayerControl(const PlayerWidgets &w, MediaPlayer &player, Prompts &prompts,
                  QObject *parent = nullptr);
    ~PlayerControl() override; // writes a pending sound choice: the store must outlive it

    QTimer Timer;

    // Stops and closes what is open and opens `medium` (a path or an address). On failure it
    // shows the player error and returns false; the bar and labels keep their values.
    bool OpenMedium(const QString &medium);
    // The wait after an open, then Play.
    void StartPlaying();
    void setOpenWaitMs(int ms) { openWaitMs_ = ms; }

    // Where positions are remembered; none (the default) remembers nothing.
    void setPositionStore(PositionStore *store) { positions_ = store; }
    // Remembers where the open medium stands when it plays or is paused: at a stop, before
    // another medium opens, at the program's end. A position within kResumeMarginMs of either
    // end is not worth going back to and forgets the medium instead.
    void RememberPosition();
    static constexpr int kResumeMarginMs = 30'000;

    void sbtnStartClick();
    void sbtnStopClick();
    void MediaPlayerNotify();
    void TimerTimer();
    void prgPlayMouseDown(int x, Qt::MouseButton button);
    void prgPlayMouseMove(int x);
    void prgPlayMouseLeave();
    // Left/Right on the focused bar: 10 s back or on, through the same seek as a click.
    void prgPlayStepKey(int direction);
    static constexpr int kStepKeyMs = 10000;
    // The seek of a click on the bar, to `ms`: plays on from there. Ignored with nothing loaded.
    void seekTo(int ms);

    // The listener's skips, through the same seek: 10 s back, 30 s on.
    void skip(int ms);
    static constexpr int kSkipBackMs = 10'000;
    static constexpr int kSkipForwardMs = 30'000;

    // Speed and volume, each ignored with nothing loaded. The speed takes the nearest step.
    static constexpr std::array<double, 6> kSpeeds = {0.75, 1.0, 1.25, 1.5, 1.75, 2.0};
    static constexpr int kVolumeStep = 5;
    void setSpeed(double factor);
    void stepSpeed(int direction); // +1 faster, -1 slower
    void setVolume(int percent);   // also unmutes
    void stepVolume(int direction);
    void toggleMute();
    double speed() const;
    int volume() const;
    bool muted() const;
    // Where the speed and the volume are kept; what it holds applies at once. A change is
    // written at most once a second (kSoundSaveMs after the first unsaved one); the program's
    // end writes what is still pending through saveSound().
    void setSoundStore(SoundStore *store);
    void saveSound();
    bool soundSavePending() const { return soundPending_; }
    static constexpr int kSoundSaveMs = 1000;

    // The open medium's remembered place, when it is one worth going back to.
    std::optional<int> rememberedMark() const;
    // Plays the open medium from its remembered place.
    void resumeClick();

    // What is open: the path or address, and the name to show for it (empty when nothing is).
    const QString &medium() const { return medium_; }
    const QString &mediumTitle() const { return mediumTitle_; }
    void setMediumTitle(const QString &title) { mediumTitle_ = title; }

    bool loaded() const; // the guard: a range on the bar and a length in the player

signals:
    void seeked(int ms);
    void soundChanged(); // the speed, the volume or the mute

private:
    void putStartImage(int index);
    void soundChosen(); // shown, kept and announced
    void showSpeed();   // in the time labels' tooltip
    // A player error inside a handler is reported like any unhandled error, never thrown on
    // into the event loop.
    void guarded(const std::function<void()> &handler);

    PlayerWidgets w_;
    MediaPlayer &player_;
    Prompts &prompts_;
    int openWaitMs_ = 1000;
    PositionStore *positions_ = nullptr;
    SoundStore *sound_ = nullptr;
    QTimer soundSave_;
    bool soundPending_ = false;
    int resumeAtMs_ = -1; // where the medium just opened continues, sought before its Play
    QString medium_;
    QString mediumTitle_;
};

} // namespace morvane

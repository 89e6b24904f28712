#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>

namespace morvane {

class MediaPlayer;
class PositionStore;
class Prompts;
class SoundStore;

// What plays: the open medium and its title, the player's state, the position, the speed and
// the volume, the listener's skips and the kept places. The player row, the tray, the keys and
// the desktop's media controls all give their commands here and hear every change through the
// signals, so none of them needs to know about the others.
class PlaybackSession : public QObject
{
    Q_OBJECT
public:
    PlaybackSession(MediaPlayer &player, Prompts &prompts, QObject *parent = nullptr);
    ~PlaybackSession() override; // writes a pending sound choice: the store must outlive it

    // Stops and closes what is open and opens `medium` (a path or an address) under `title`. On
    // failure it shows the player error and returns false; nothing is open then.
    bool open(const QString &medium, const QString &title);
    // The same, with its place and heard state kept under `placeKey`: a downloaded file shares
    // them with its episode's address.
    bool open(const QString &medium, const QString &title, const QString &placeKey);
    // The wait after an open, then Play (from the kept place, when there is one).
    void startPlaying();
    void setOpenWaitMs(int ms) { openWaitMs_ = ms; }

    // Each command below does nothing while nothing is loaded.
    void playPause();
    void stop();
    // Plays on from `ms`.
    void seekTo(int ms);
    // The listener's skips, through the same seek: 10 s back, 30 s on; held inside the medium.
    void skip(int ms);
    static constexpr int kSkipBackMs = 10'000;
    static constexpr int kSkipForwardMs = 30'000;

    // The speed takes the nearest step.
    static constexpr std::array<double, 6> kSpeeds = {0.75, 1.0, 1.25, 1.5, 1.75, 2.0};
    static constexpr int kVolumeStep = 5;
    void setSpeed(double factor);
    void stepSpeed(int direction); // +1 faster, -1 slower
    void setVolume(int percent);   // also unmutes
    void stepVolume(int direction);
    void toggleMute();
    // The back end's volume for a moment (the sleep timer's fade): neither kept nor announced,
    // so the volume setting stays what the listener chose.
    void setOutputVolume(int percent);
    double speed() const;
    int volume() const;
    bool muted() const;

    // Where places are kept; none (the default) keeps nothing.
    void setPositionStore(PositionStore *store) { positions_ = store; }
    // Where the speed and the volume are kept; what it holds applies at once. A change is
    // written at most once a second (kSoundSaveMs after the first unsaved one); the program's
    // end writes what is still pending through saveSound().
    void setSoundStore(SoundStore *store);
    void saveSound();
    bool soundSavePending() const { return soundPending_; }
    static constexpr int kSoundSaveMs = 1000;
    // Keeps where the open medium stands when it plays or is paused: at a stop, before another
    // medium opens, at the program's end. A place within kResumeMarginMs of either end is not
    // worth going back to and forgets the medium instead.
    void rememberPosition();
    static constexpr int kResumeMarginMs = 30'000;
    // The open medium's kept place, when it is one worth going back to.
    std::optional<int> rememberedMark() const;
    // Plays the open medium from its kept place.
    void resume();
    // Where a medium opened without a kept place starts (the show's opening skipped); 0 from
    // the beginning. A medium no longer than that starts at its beginning.
    void setIntroSkipMs(int ms) { introSkipMs_ = std::max(ms, 0); }
    int introSkipMs() const { return introSkipMs_; }

    // What is open: the path or address and the name to show for it (empty when nothing is).
    const QString &medium() const { return medium_; }
    const QString &title() const { return title_; }
    // What its place is kept under: the episode's address, or the medium itself.
    const QString &placeKey() const { return placeKey_; }
    void setTitle(const QString &title);
    // Something is open with a length: the commands act.
    bool loaded() const;
    int mode() const; // MediaPlayer::Mode
    int lengthMs() const;
    int positionMs() const;

    // The position is announced once a second while something is loaded.
    static constexpr int kTickMs = 1000;
    bool ticking() const { return ticker_.isActive(); }
    void setTicking(bool on);
    // One step of the ticker: positionChanged when something is loaded.
    void tick();

signals:
    // After each notification of the back end and each command that changes the state; `mode`
    // is a MediaPlayer::Mode.
    void stateChanged(int mode);
    void positionChanged(int ms);
    void mediumChanged(const QString &medium); // after an open; empty after a failed one
    void titleChanged(const QString &title);
    void seeked(int ms);
    void soundChanged(); // the speed, the volume or the mute
    void ended();        // played to the end
    // The kept place under `key` was written or forgotten.
    void placeChanged(const QString &key);
    // Played to the end or left within its last kResumeMarginMs.
    void heardToEnd(const QString &key);

private:
    void playerNotified();
    void soundChosen(); // announced, and kept a moment later
    // A player error inside a command is reported like any unhandled error, never thrown on
    // into the event loop.
    void guarded(const std::function<void()> &command);

    MediaPlayer &player_;
    Prompts &prompts_;
    QTimer ticker_;
    int openWaitMs_ = 1000;
    PositionStore *positions_ = nullptr;
    SoundStore *sound_ = nullptr;
    QTimer soundSave_;
    bool soundPending_ = false;
    int openedLength_ = 0; // the length at the last good open
    int resumeAtMs_ = -1;  // where the medium just opened continues, sought before its Play
    int introSkipMs_ = 0;
    int chosenVolume_ = -1; // the listener's volume while the output is set lower; -1: none
    QString medium_;
    QString title_;
    QString placeKey_;
};

} // namespace morvane

#pragma once

#include "platform/media/media_player.h"

#include <QString>

class QTimer;

namespace morvane {

// The player on Windows' MCI (the mpegvideo device of winmm), for local files. MCI has no
// notion of an end that keeps the medium at its last position, and its seek is unreliable on
// some systems, so the position while not playing is kept here and a play starts "from" it.
class MciMediaPlayer : public MediaPlayer
{
    Q_OBJECT
public:
    explicit MciMediaPlayer(QObject *parent = nullptr);
    ~MciMediaPlayer() override;
    MciMediaPlayer(const MciMediaPlayer &) = delete;
    MciMediaPlayer &operator=(const MciMediaPlayer &) = delete;

    void setFileName(const QString &pathOrUrl) override { fileName_ = pathOrUrl; }
    void open() override;
    void close() override;
    void play() override;
    void pause() override;
    void stop() override;
    void setPosition(int ms) override;
    int position() const override;
    int length() const override { return state_ == State::None ? 0 : lengthMs_; }
    int mode() const override;
    void setNotify(bool on) override { notifyRequest_ = on; }
    void setTimeFormatMilliseconds() override {} // set at every open
    void setSpeed(double factor) override;
    double speed() const override { return speed_; }
    void setVolume(int percent) override;
    int volume() const override { return volume_; }
    void setMuted(bool on) override;
    bool muted() const override { return muted_; }

    // MCI opens files only: an address is refused with a message.
    static bool IsAcceptedMedium(const QString &medium);

private:
    enum class State { None, Stopped, Playing, Paused };

    // Sends one command string to the open device; raises with MCI's text on failure.
    QString send(const QString &command) const;
    bool trySend(const QString &command, QString *reply = nullptr) const;
    int devicePosition() const;
    void requireOpen(const char *what) const;
    void startAt(int ms);
    void checkEnd();
    void applyAudio();
    void finishCommand();
    void postNotify();
    void endPlayback();
    void forget();

    QString fileName_;
    QString alias_;
    State state_ = State::None;
    int lengthMs_ = 0;
    int heldMs_ = 0; // the position while not playing
    bool atEnd_ = false;
    bool notifyRequest_ = false;
    bool playNotifyPending_ = false;
    double speed_ = 1.0;
    int volume_ = 100;
    bool muted_ = false;
    QTimer *endWatch_ = nullptr;
};

} // namespace morvane

#pragma once

#include "platform/media/media_player.h"

#include <QString>
#include <cstdint>
#include <memory>

class QTimer;

namespace morvane {

class StreamFile;

// The player on Windows' MCI (the mpegvideo device of winmm). MCI has no notion of an end that
// keeps the medium at its last position, and its seek is unreliable on some systems, so the
// position while not playing is kept here and a play starts "from" it. MCI opens files only: an
// http(s) address is fetched into a file while it plays (StreamFile), and the device opens a
// copy of what arrived, again each time it reaches the end of that copy.
class MciMediaPlayer : public MediaPlayer
{
    Q_OBJECT
public:
    explicit MciMediaPlayer(QObject *parent = nullptr,
                            std::uint64_t streamStartBytes = kStreamStartBytes);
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

    // Local paths, and http or https addresses.
    static bool IsAcceptedMedium(const QString &medium);

    // What arrives before the device opens a stream (about 30 s of a 128 kbit/s episode), and
    // how long that may take.
    static constexpr std::uint64_t kStreamStartBytes = 512 * 1024;
    static constexpr int kStreamStartMs = 20000;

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
    void openDevice(const QString &path);
    bool continueStream(); // at the end of the copy: a longer one, from where it stopped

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
    std::unique_ptr<StreamFile> stream_;
    int deviceLengthMs_ = 0; // of the file the device has open
    std::uint64_t streamStartBytes_;
};

} // namespace morvane

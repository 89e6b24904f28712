#pragma once

#include "platform/media/player_base.h"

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
class MciMediaPlayer : public PlayerBase
{
    Q_OBJECT
public:
    explicit MciMediaPlayer(QObject *parent = nullptr,
                            std::uint64_t streamStartBytes = kStreamStartBytes);
    ~MciMediaPlayer() override;
    MciMediaPlayer(const MciMediaPlayer &) = delete;
    MciMediaPlayer &operator=(const MciMediaPlayer &) = delete;

    void open() override;
    void close() override;
    void play() override;
    void pause() override;
    void stop() override;
    void setPosition(int ms) override;
    int position() const override;
    int mode() const override;

    // Local paths, and http or https addresses.
    static bool IsAcceptedMedium(const QString &medium);

    // What arrives before the device opens a stream (about 30 s of a 128 kbit/s episode), and
    // how long that may take.
    static constexpr std::uint64_t kStreamStartBytes = 512 * 1024;
    static constexpr int kStreamStartMs = 20000;

private:
    // Sends one command string to the open device; raises with MCI's text on failure.
    QString send(const QString &command) const;
    bool trySend(const QString &command, QString *reply = nullptr) const;
    int devicePosition() const;
    void startAt(int ms);
    void checkEnd();
    void applyAudio() override;
    void endPlayback(); // the end watch stops too
    void forget();
    void openDevice(const QString &path);
    bool continueStream(); // at the end of the copy: a longer one, from where it stopped

    QString alias_;
    int heldMs_ = 0; // the position while not playing
    QTimer *endWatch_ = nullptr;
    std::unique_ptr<StreamFile> stream_;
    int deviceLengthMs_ = 0; // of the file the device has open
    std::uint64_t streamStartBytes_;
};

} // namespace morvane

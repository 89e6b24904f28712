#pragma once

#include "platform/media/media_player.h"

#include <QString>

namespace morvane {

// What every back end keeps the same way: the medium's name and state, the sound settings, and
// the notify requests of the commands. A back end sends the settings on in `applyAudio`.
class PlayerBase : public MediaPlayer
{
    Q_OBJECT
public:
    using MediaPlayer::MediaPlayer;

    void setFileName(const QString &pathOrUrl) override { fileName_ = pathOrUrl; }
    int length() const override { return state_ == State::None ? 0 : lengthMs_; }
    void setNotify(bool on) override { notifyRequest_ = on; }
    void setTimeFormatMilliseconds() override {} // times are always milliseconds here
    void setSpeed(double factor) override;
    double speed() const override { return speed_; }
    void setVolume(int percent) override;
    int volume() const override { return volume_; }
    void setMuted(bool on) override;
    bool muted() const override { return muted_; }

protected:
    enum class State { None, Stopped, Playing, Paused };

    // A local path, or an http or https address the address encoding accepts. Each back end
    // refuses what its own commands cannot carry first.
    static bool IsPathOrHttpAddress(const QString &medium);

    virtual void applyAudio() = 0; // speed, volume and mute into the device, when one is open
    void finishCommand();          // an accepted command uses up the request
    void postNotify();
    void endPlayback(); // a running Play is over: report it
    void requireOpen(const char *what) const;
    int seekTarget(int ms); // `ms` within the medium; a seek leaves the end

    QString fileName_;
    State state_ = State::None;
    int lengthMs_ = 0;
    bool atEnd_ = false; // played to the end
    bool notifyRequest_ = false;
    bool playNotifyPending_ = false;
    double speed_ = 1.0;
    int volume_ = 100;
    bool muted_ = false;
};

} // namespace morvane

#pragma once

#include "platform/media/player_base.h"

#include <QElapsedTimer>
#include <QString>
#include <cstdint>
#include <initializer_list>

struct mpv_event;
struct mpv_handle;

namespace morvane {

// The player on libmpv, audio only. mpv has no "stopped but loaded" state and pauses itself at
// the end of a medium (keep-open), so the stopped/paused distinction and the end are kept here.
class MpvMediaPlayer : public PlayerBase
{
    Q_OBJECT
public:
    struct Options
    {
        // mpv's audio output list, tried in order; ending in "null" keeps a machine without a
        // sound card playing silently with positions advancing.
        QString audioOutput = QStringLiteral("pulse,pipewire,alsa,null");
        int networkTimeoutSeconds = 15;
    };

    MpvMediaPlayer();
    explicit MpvMediaPlayer(Options options, QObject *parent = nullptr);
    ~MpvMediaPlayer() override;
    MpvMediaPlayer(const MpvMediaPlayer &) = delete;
    MpvMediaPlayer &operator=(const MpvMediaPlayer &) = delete;

    void open() override;
    void close() override;
    void play() override;
    void pause() override;
    void stop() override;
    void setPosition(int ms) override;
    int position() const override;
    int mode() const override;

    // Whether the given text may reach mpv: http and https addresses and plain local paths.
    static bool IsAcceptedMedium(const QString &medium);

private:
    Q_INVOKABLE void drainEvents();
    void handleEvent(const mpv_event &event);
    void ensureCore();
    void applyAudio() override;
    void command(std::initializer_list<const char *> args);
    void setPause(bool on);
    void unload();
    void seekNow(int ms);
    void startPlayback();
    void forget();   // the medium is gone, whatever mpv still does
    void syncEnd();  // catch up with an end mpv reached before its event came
    void dropCore(); // mpv ended: start afresh at the next open
    bool seekPending() const;
    bool mpvEndReached() const;
    int mpvTimePosMs() const;

    Options options_;
    mpv_handle *mpv_ = nullptr;
    std::int64_t entryId_ = 0; // mpv's playlist entry of the open medium
    int pendingSeekMs_ = -1;   // a seek mpv has not carried out yet
    QElapsedTimer seekClock_;
    int heldSeekMs_ = -1; // a position set while not playing, sought when play starts
};

} // namespace morvane

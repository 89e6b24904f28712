#pragma once

#include <QObject>
#include <QString>

namespace morvane {

// The player operations the program relies on. All times are milliseconds.
// Failures of FileName/Open/Close/Play/Pause/Stop/Position raise morvane::Error.
class MediaPlayer : public QObject
{
    Q_OBJECT
public:
    enum Mode : int {
        NotReady = 0,
        Stopped = 1,
        Playing = 2,
        Recording = 3,
        Seeking = 4,
        Paused = 5,
        Open = 6,
    };

    using QObject::QObject;
    ~MediaPlayer() override = default;

    virtual void setFileName(const QString &pathOrUrl) = 0;
    // Synchronous: returns with the medium loaded, stopped at 0 and Length valid, or raises and
    // leaves nothing open.
    virtual void open() = 0;
    virtual void close() = 0; // nothing open: does nothing
    virtual void play() = 0;  // at the end, starts again from 0; always reports when it ends
    virtual void pause() = 0; // toggles between playing and paused
    virtual void stop() = 0;  // the position stays
    virtual void setPosition(int ms) = 0;
    virtual int position() const = 0;
    virtual int length() const = 0; // 0 when nothing is open
    virtual int mode() const = 0;   // NotReady when nothing is open
    // Arms one request that the next command uses up; see notify().
    virtual void setNotify(bool on) = 0;
    virtual void setTimeFormatMilliseconds() = 0;
    // Playing speed (1.0 normal, the pitch kept) and volume (0 to 100 %), kept across media;
    // set before the first open they apply from it on.
    virtual void setSpeed(double factor) = 0;
    virtual double speed() const = 0;
    virtual void setVolume(int percent) = 0;
    virtual int volume() const = 0;
    virtual void setMuted(bool on) = 0;
    virtual bool muted() const = 0;

signals:
    // Once per accepted command that carried a request, when it completes, is superseded or
    // aborted; always queued, never from inside the command.
    void notify();
};

} // namespace morvane

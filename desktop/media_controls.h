#pragma once

#include <QString>
#include <QtGlobal>

namespace morvane {

// What the desktop's media controls may see of the player.
struct MediaState
{
    enum class Status { Stopped, Playing, Paused };

    Status status = Status::Stopped;
    // The player row's guard holds: the start, stop and seek commands act.
    bool loaded = false;
    // Play starts something with nothing loaded: the selected or the newest episode.
    bool canStart = false;
    QString medium; // the path or address that is open; empty when nothing is
    QString title;
    QString album;  // the feed's channel title; empty without a feed
    QString artUrl; // the channel's image, else the installed icon's file; empty without either
    qint64 lengthMs = 0;
    qint64 positionMs = 0;
    double rate = 1.0;      // the playing speed
    double volume = 1.0;    // 0 to 1; 0 while the sound is off
    bool canGoNext = false; // an older episode below the open one in the list
    bool canGoPrevious = false;
};

// The player commands that the desktop's media controls may give: the same handlers the
// window's buttons and seek bar run, so the window follows whatever the desktop asks.
class MediaControls
{
public:
    virtual ~MediaControls() = default;

    virtual MediaState state() const = 0;
    virtual void startClick() = 0; // the start/pause button
    virtual void stopClick() = 0;  // the stop button
    virtual void seekTo(qint64 ms) = 0;
    virtual void setRate(double factor) = 0;  // the nearest of the speed steps
    virtual void setVolume(double level) = 0; // 0 to 1, the sound back on
    virtual void nextClick() = 0; // the neighbouring episodes, played as the play button does
    virtual void previousClick() = 0;
    virtual void raiseWindow() = 0;
    virtual void askToQuit() = 0; // through the close question
};

} // namespace morvane

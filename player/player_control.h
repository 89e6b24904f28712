#pragma once

#include <QObject>
#include <QString>

class QAbstractButton;
class QLabel;

namespace morvane {

class PlaybackSession;
class SeekBar;

// The main window's player row, which this class binds to the playback session; the window owns
// the widgets.
struct PlayerWidgets
{
    QAbstractButton *sbtnOpen;
    QAbstractButton *sbtnStart;
    QAbstractButton *sbtnStop;
    SeekBar *prgPlay;
    QLabel *lblTimePlay;
    QLabel *lblTimeFull;
};

// The player row's view: the start/stop buttons and their pictures, the seek bar and the time
// labels show what the session says; a click or a key on them is one call to it.
class PlayerControl : public QObject
{
    Q_OBJECT
public:
    PlayerControl(const PlayerWidgets &w, PlaybackSession &session, QObject *parent = nullptr);

    PlaybackSession &session() const { return session_; }

    void sbtnStartClick();
    void sbtnStopClick();
    void prgPlayMouseDown(int x, Qt::MouseButton button);
    void prgPlayMouseMove(int x);
    void prgPlayMouseLeave();
    // Left/Right on the focused bar: 10 s back or on, through the same seek as a click.
    void prgPlayStepKey(int direction);
    static constexpr int kStepKeyMs = 10000;
    // The pictures and the buttons' states for a MediaPlayer::Mode, as each change announces.
    void showState(int mode);
    // "취침 HH:MM" in the time labels' tooltip beside the speed; empty takes it away.
    void setSleepText(const QString &text);

private:
    void showMedium();         // the bar's range and the full time of what opened
    void showPosition(int ms); // the bar and the elapsed time
    void showSpeed();          // in the time labels' tooltip
    void putStartImage(int index);

    PlayerWidgets w_;
    PlaybackSession &session_;
    QString sleepText_;
};

} // namespace morvane

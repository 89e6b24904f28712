/*
 * Keeps the player row and the playback session in step, in both directions. Session signals
 * arrive at the show methods, which write to the widgets; clicks, bar presses and step keys go out
 * as calls on the session and change no widget themselves, so the row moves when the session
 * signals back. Hovering differs: it borrows the full-time label for the time under the pointer
 * and gives it back when the pointer leaves. The speed and the sleep text share one tooltip,
 * rebuilt from both whenever either changes.
 */
#include "player/player_control.h"

#include "platform/media/media_player.h"
#include "player/button_images.h"
#include "player/play_time.h"
#include "player/seek_bar.h"
#include "session/commands.h"
#include "session/playback_session.h"

#include <QAbstractButton>
#include <QLabel>
#include <QStringList>

namespace morvane {

PlayerControl::PlayerControl(const PlayerWidgets &w, PlaybackSession &session, QObject *parent)
    : QObject(parent), w_(w), session_(session)
{
    // Picture buttons: the screen reader's name says what the picture shows.
    w_.sbtnOpen->setIcon(ButtonImage(0));
    w_.sbtnOpen->setAccessibleName(QStringLiteral("열기"));
    putStartImage(1);
    w_.sbtnStop->setIcon(ButtonImage(3));
    w_.sbtnStop->setAccessibleName(QStringLiteral("정지"));
    w_.sbtnStart->setEnabled(false);
    w_.sbtnStop->setEnabled(false);
    // An empty range is what SeekBar::paintEvent() draws as an empty bar; showMedium() sets the
    // real one.
    w_.prgPlay->setRange(0, 0);
    w_.lblTimePlay->setText(FormatPlayTime(0));
    w_.lblTimeFull->setText(FormatPlayTime(0));
    showSpeed();

    connect(&session_, &PlaybackSession::mediumChanged, this, &PlayerControl::showMedium);
    connect(&session_, &PlaybackSession::stateChanged, this, &PlayerControl::showState);
    connect(&session_, &PlaybackSession::positionChanged, this, &PlayerControl::showPosition);
    connect(&session_, &PlaybackSession::soundChanged, this, &PlayerControl::showSpeed);

    connect(w_.sbtnStart, &QAbstractButton::clicked, this, &PlayerControl::sbtnStartClick);
    connect(w_.sbtnStop, &QAbstractButton::clicked, this, &PlayerControl::sbtnStopClick);
    connect(w_.prgPlay, &SeekBar::mouseDown, this, &PlayerControl::prgPlayMouseDown);
    connect(w_.prgPlay, &SeekBar::mouseMoved, this, &PlayerControl::prgPlayMouseMove);
    connect(w_.prgPlay, &SeekBar::mouseLeft, this, &PlayerControl::prgPlayMouseLeave);
    connect(w_.prgPlay, &SeekBar::stepKey, this, &PlayerControl::prgPlayStepKey);
}

// Index 2 goes with the pause name and any other index with the play name, so picture and spoken
// name change together.
void PlayerControl::putStartImage(int index)
{
    w_.sbtnStart->setIcon(ButtonImage(index));
    w_.sbtnStart->setAccessibleName(index == 2 ? QStringLiteral("일시정지")
                                               : QStringLiteral("재생"));
}

void PlayerControl::sbtnStartClick()
{
    session_.playPause();
}

void PlayerControl::sbtnStopClick()
{
    session_.stop();
}

void PlayerControl::showMedium()
{
    // A failed open leaves the bar and the labels as they were.
    if (session_.medium().isEmpty())
        return;
    const int length = session_.lengthMs();
    w_.prgPlay->setMinimum(0);
    w_.prgPlay->setMaximum(length);
    w_.lblTimeFull->setText(FormatPlayTime(length));
}

void PlayerControl::showState(int mode)
{
    switch (mode) {
    case MediaPlayer::NotReady:
        putStartImage(1);
        w_.sbtnStart->setEnabled(false);
        w_.sbtnStop->setEnabled(false);
        break;
    case MediaPlayer::Playing:
        putStartImage(2);
        w_.sbtnStart->setEnabled(true);
        w_.sbtnStop->setEnabled(true);
        break;
    case MediaPlayer::Stopped:
    case MediaPlayer::Paused:
    case MediaPlayer::Open:
        putStartImage(1);
        w_.sbtnStart->setEnabled(true);
        w_.sbtnStop->setEnabled(true);
        break;
    default:
        break; // recording or seeking: left as they are
    }
}

void PlayerControl::showPosition(int ms)
{
    w_.prgPlay->setValue(ms);
    w_.lblTimePlay->setText(FormatPlayTime(ms));
}

// Whichever button was pressed, the bar seeks. With no medium there is no length to scale x by,
// hence the early return. A press at x = -3 seeks to 0.
void PlayerControl::prgPlayMouseDown(int x, Qt::MouseButton)
{
    if (!session_.loaded())
        return;
    session_.seekTo(SeekTarget(session_.lengthMs(), x, w_.prgPlay->width()));
}

void PlayerControl::prgPlayStepKey(int direction)
{
    // Left gives -1 * 10000 = -10000 ms, Right +10000 ms.
    session_.skip(direction * kStepKeyMs);
}

void PlayerControl::showSpeed()
{
    // Not in the labels' texts, which stay times.
    const double speed = session_.speed();
    QStringList parts;
    // 1.0 is exact in a double, so the normal speed adds no part. At 1.5 with a sleep text of "취침
    // 23:30" the tip reads "1.5배속, 취침 23:30"; with neither it is empty, which removes the tooltip.
    if (speed != 1.0)
        parts << SpeedText(speed);
    if (!sleepText_.isEmpty())
        parts << sleepText_;
    const QString tip = parts.join(QStringLiteral(", "));
    w_.lblTimePlay->setToolTip(tip);
    w_.lblTimeFull->setToolTip(tip);
}

void PlayerControl::setSleepText(const QString &text)
{
    if (text == sleepText_)
        return;
    sleepText_ = text;
    showSpeed();
}

void PlayerControl::prgPlayMouseMove(int x)
{
    if (!session_.loaded())
        return;
    w_.lblTimeFull->setText(
        FormatPlayTime(SeekTarget(session_.lengthMs(), x, w_.prgPlay->width())));
}

void PlayerControl::prgPlayMouseLeave()
{
    if (!session_.loaded())
        return;
    // Read again from the session, not saved at the first move, so a medium opened while the
    // pointer was over the bar gets its own length here.
    w_.lblTimeFull->setText(FormatPlayTime(session_.lengthMs()));
}

} // namespace morvane

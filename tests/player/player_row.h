#pragma once

#include "platform/media/mpv_player.h"
#include "player/player_control.h"
#include "player/seek_bar.h"
#include "session/playback_session.h"
#include "tests/support/scripted_prompts.h"

#include <QLabel>
#include <QToolButton>
#include <QWidget>

namespace morvane::test {

// The player row as the main window lays it out, bound to its session on the real back end with
// silent output. The ticker is stopped (tests tick by hand) and the wait after an open is short.
struct PlayerRow
{
    QWidget window;
    QToolButton *sbtnOpen = new QToolButton(&window);
    QToolButton *sbtnStart = new QToolButton(&window);
    QToolButton *sbtnStop = new QToolButton(&window);
    SeekBar *prgPlay = new SeekBar(&window);
    QLabel *lblTimePlay = new QLabel(&window);
    QLabel *lblTimeFull = new QLabel(&window);
    MpvMediaPlayer player{MpvMediaPlayer::Options{QStringLiteral("null")}};
    ScriptedPrompts prompts;
    PlaybackSession session{player, prompts};
    PlayerControl control{
        PlayerWidgets{sbtnOpen, sbtnStart, sbtnStop, prgPlay, lblTimePlay, lblTimeFull}, session};
    bool timerStarted = false; // whether the session had started its ticker itself

    PlayerRow()
    {
        for (QToolButton *b : {sbtnOpen, sbtnStart, sbtnStop})
            b->setFixedSize(24, 23);
        sbtnOpen->move(2, 27);
        sbtnStart->move(26, 27);
        sbtnStop->move(50, 27);
        prgPlay->setGeometry(75, 27, 332, 23);
        lblTimePlay->setGeometry(411, 25, 44, 13);
        lblTimeFull->setGeometry(411, 37, 44, 13);
        window.resize(470, 60);
        timerStarted = session.ticking();
        session.setTicking(false);
        session.setOpenWaitMs(20);
    }
};

} // namespace morvane::test

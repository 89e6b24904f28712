#include "app/program_end.h"

#include "window/main_window.h"

#include <QApplication>
#include <QSessionManager>
#include <windows.h>

namespace morvane {

namespace {

// The console's control events (Ctrl+C, the console closed, the user logging off) arrive on a
// thread of their own: a Quit event posted to the loop ends the program as the session's end
// does (the filter below).
BOOL WINAPI onConsoleEvent(DWORD)
{
    QCoreApplication::postEvent(qApp, new QEvent(QEvent::Quit));
    return TRUE;
}

} // namespace

void LeaveEventLoops()
{
    QCoreApplication::exit(0);
}

ProgramEnd::ProgramEnd(TfrmMain &main) : main_(main)
{
    QGuiApplication::setQuitOnLastWindowClosed(false);
    connect(&main_, &TfrmMain::closed, this, &LeaveEventLoops);

    SetConsoleCtrlHandler(onConsoleEvent, TRUE);

    // WM_QUERYENDSESSION asks for the data (no user interaction: the logoff must not wait),
    // WM_ENDSESSION then becomes a Quit event.
    connect(qApp, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager &) { main_.SaveSettings(); });
    qApp->installEventFilter(this);
}

ProgramEnd::~ProgramEnd()
{
    qApp->removeEventFilter(this);
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
}

int ProgramEnd::exec()
{
    if (main_.closeConfirmed())
        return 0;
    return QApplication::exec();
}

bool ProgramEnd::eventFilter(QObject *watched, QEvent *event)
{
    // Qt's own handling of Quit closes every window, and the download window would ask.
    if (watched == qApp && event->type() == QEvent::Quit) {
        main_.EndQuietly();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void ProgramEnd::signalArrived()
{
    main_.EndQuietly();
}

} // namespace morvane

#include "app/program_end.h"

#include "window/main_window.h"

#include <QApplication>
#include <windows.h>

namespace morvane {

namespace {

// The console's control events (Ctrl+C, the console closed, the user logging off) arrive on a
// thread of their own: a Quit event posted to the loop ends the program as the session's end
// does (ProgramEnd's event filter).
BOOL WINAPI onConsoleEvent(DWORD)
{
    QCoreApplication::postEvent(qApp, new QEvent(QEvent::Quit));
    return TRUE;
}

} // namespace

void ProgramEnd::watchEndRequests()
{
    // WM_QUERYENDSESSION asks for the data (commitDataRequest, as elsewhere), WM_ENDSESSION then
    // becomes a Quit event; the console's events are posted as one.
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

void ProgramEnd::unwatchEndRequests()
{
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
}

void ProgramEnd::signalArrived()
{
    main_.EndQuietly();
}

} // namespace morvane

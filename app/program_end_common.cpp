#include "app/program_end.h"

#include "window/main_window.h"

#include <QApplication>
#include <QSessionManager>

// What ProgramEnd does alike on every system; how the system asks for the end is in
// program_end.cpp and program_end_win.cpp.

namespace morvane {

void LeaveEventLoops()
{
    QCoreApplication::exit(0);
}

ProgramEnd::ProgramEnd(TfrmMain &main) : main_(main)
{
    QGuiApplication::setQuitOnLastWindowClosed(false);
    connect(&main_, &TfrmMain::closed, this, &LeaveEventLoops);

    watchEndRequests();

    // The session manager first asks for the data (no user interaction: the logout must not
    // wait), then tells the program to die, which Qt turns into a Quit event.
    connect(qApp, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager &) { main_.SaveSettings(); });
    qApp->installEventFilter(this);
}

ProgramEnd::~ProgramEnd()
{
    qApp->removeEventFilter(this);
    unwatchEndRequests();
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

} // namespace morvane

#pragma once

#include <QObject>

class QSocketNotifier;

namespace morvane {

class TfrmMain;

// The program ends only through the main window: a Yes to its close question, or a quiet end
// when the process is told to stop (SIGTERM, SIGINT, SIGHUP) or the desktop session ends. Either
// way the event loop is left and the main window's destruction saves the settings; closing a
// message box or hiding the main window in the tray ends nothing.
class ProgramEnd : public QObject
{
    Q_OBJECT
public:
    explicit ProgramEnd(TfrmMain &main);
    ~ProgramEnd() override;

    // The main loop, unless the end came before it started.
    int exec();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // How the system's end requests reach the program, in program_end.cpp and its twin.
    void watchEndRequests();
    void unwatchEndRequests();
    void signalArrived();

    TfrmMain &main_;
    QSocketNotifier *notifier_ = nullptr;
};

// Leaves every running event loop, nested ones included. Unlike QCoreApplication::quit it closes
// no window, so no other window's close handler gets to ask anything.
void LeaveEventLoops();

} // namespace morvane

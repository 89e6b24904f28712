/*
 * Installs a Qt message handler that ends the program on a fatal message, and restores the former
 * one on destruction. Other messages go on through a global pointer, since the handler is a plain
 * function without access to the guard.
 */
#include "app/display_guard.h"

#include <QByteArray>
#include <QString>
#include <cstdio>
#include <cstdlib>

namespace morvane {

namespace {

QtMessageHandler g_previous = nullptr;

void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtFatalMsg) {
        if (g_previous)
            g_previous(type, context, message);
        return;
    }
    const QByteArray text =
        QStringLiteral("morvane: 화면에 연결할 수 없습니다. 그래픽 데스크톱 안에서 "
                       "실행하십시오 (DISPLAY 또는 WAYLAND_DISPLAY).\n"
                       "morvane: cannot connect to a display.\n(%1)\n")
            .arg(message)
            .toLocal8Bit();
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stderr);
    std::fflush(stderr);
    // Ends the process without running destructors or atexit handlers; by not returning, it keeps
    // Qt from reaching its abort.
    std::_Exit(1);
}

} // namespace

DisplayGuard::DisplayGuard() : previous_(qInstallMessageHandler(handler))
{
    g_previous = previous_;
}

DisplayGuard::~DisplayGuard()
{
    qInstallMessageHandler(previous_);
    g_previous = nullptr;
}

} // namespace morvane

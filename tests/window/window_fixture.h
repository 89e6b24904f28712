#pragma once

#include "window/main_window.h"
#include "app/morvane_app.h"
#include "platform/http_client.h"
#include "platform/media/mpv_player.h"
#include "tests/support/scripted_prompts.h"
#include "tools/demo_feed_server/demo_feed_server.h"

#include <QFile>
#include <QTemporaryDir>
#include <memory>

namespace morvane::test {

// The three windows as the program builds them, with the executable "installed" in a temporary
// folder (so its settings file is there), a loopback feed server, the real HTTP client and
// player, and scripted prompts.
struct AppFixture
{
    QTemporaryDir dir;
    DemoFeedServer server;
    HttpClient http;
    ScriptedPrompts prompts;
    MpvMediaPlayer player{MpvMediaPlayer::Options{QStringLiteral("null")}};
    std::unique_ptr<MorvaneApp> app;

    AppFixture() { server.start(); }

    QString exePath() const { return dir.filePath(QStringLiteral("morvane")); }
    QString iniPath() const { return dir.filePath(QStringLiteral("morvane.ini")); }
    QString stateFolder() const { return dir.filePath(QStringLiteral("state")); }

    // A settings file pointing at the loopback server, followed by `extra` lines.
    void writeIni(const QByteArray &extra = QByteArray())
    {
        QFile f(iniPath());
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write the settings file");
        f.write("[RSS]\nURL=" + server.feedUrl().toUtf8() + "\nFormat=" +
                server.urlFormat().toUtf8() + "\n" + extra);
    }

    QByteArray iniText() const
    {
        QFile f(iniPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    TfrmMain &build()
    {
        app = std::make_unique<MorvaneApp>(exePath(), http, prompts, player, SettingsLocation{},
                                           stateFolder());
        return app->frmMain();
    }

    // Builds the windows and runs the start-up steps, as the entry point does.
    TfrmMain &start()
    {
        TfrmMain &main = build();
        main.FormCreate();
        return main;
    }

    // Ends the program's windows: the main window's destruction saves the settings.
    void finish() { app.reset(); }
};

} // namespace morvane::test

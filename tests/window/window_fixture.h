#pragma once

#include "app/morvane_app.h"
#include "platform/http_client.h"
#include "platform/media/mpv_player.h"
#include "player/player_control.h"
#include "session/episode_session.h"
#include "session/playback_session.h"
#include "tests/support/named_child.h"
#include "tests/support/scripted_prompts.h"
#include "tools/demo_feed_server/demo_feed_server.h"
#include "window/main_window.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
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
    // Whether the desktop has a system tray, for the windows built next; empty asks Qt.
    std::function<bool()> trayAvailable;
    std::unique_ptr<MorvaneApp> app;

    AppFixture() { server.start(); }

    QString exePath() const { return dir.filePath(QStringLiteral("morvane")); }
    QString iniPath() const { return dir.filePath(QStringLiteral("morvane.ini")); }
    QString stateFolder() const { return dir.filePath(QStringLiteral("state")); }

    // A settings file pointing at the loopback server, followed by `extra` lines. A given
    // `urlFormat` or `feedUrl` stands instead of the server's address template or feed.
    void writeIni(const QByteArray &extra = QByteArray(), const QString &urlFormat = QString(),
                  const QString &feedUrl = QString())
    {
        QFile f(iniPath());
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write the settings file");
        f.write("[RSS]\nURL=" + (feedUrl.isEmpty() ? server.feedUrl() : feedUrl).toUtf8() +
                "\nFormat=" + (urlFormat.isEmpty() ? server.urlFormat() : urlFormat).toUtf8() +
                "\n" + extra);
    }

    QByteArray iniText() const
    {
        QFile f(iniPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // `read`: the settings as the entry point read them; without, the windows read the file.
    TfrmMain &build(std::optional<SettingsAtStart> read = std::nullopt)
    {
        app = std::make_unique<MorvaneApp>(exePath(), http, prompts, player, SettingsLocation{},
                                           stateFolder(), trayAvailable, std::move(read));
        return app->frmMain();
    }

    // No test may let the program load its built-in feed: that asks the network for a name off
    // this machine. Stops the test before the window would.
    void requireOwnFeed() const
    {
        Settings s;
        LoadSettings(s, iniPath(), dir.path());
        if (s.rssUrl == DefaultRssUrl())
            qFatal("the settings file names no feed address: the built-in one would be loaded");
    }

    // Builds the windows and runs the start-up steps, as the entry point does.
    TfrmMain &start()
    {
        requireOwnFeed();
        TfrmMain &main = build();
        main.FormCreate();
        return main;
    }

    // For a settings file that gives no feed address (none, or one that cannot be read): the
    // first load only notes the address in `askedFeeds`, as the start-up fetch would take it,
    // and fails; the built-in address never reaches the network.
    QStringList askedFeeds;
    TfrmMain &startOffline()
    {
        TfrmMain &main = build();
        main.session().setFirstFeed(
            [this](const QString &url, const QString &, RSSItems &) -> bool {
                askedFeeds << url;
                throw Error(QStringLiteral("offline"));
            });
        main.FormCreate();
        return main;
    }

    // Started from a settings file with `extra` lines, shown and active, as the keyboard finds
    // it; media open without the usual wait.
    TfrmMain &startShown(const QByteArray &extra = QByteArray())
    {
        writeIni(extra);
        TfrmMain &main = start();
        main.playback().setOpenWaitMs(10);
        main.show();
        QApplication::setActiveWindow(&main);
        if (!QTest::qWaitForWindowActive(&main))
            qFatal("the main window did not become active");
        return main;
    }

    // Ends the program's windows: the main window's destruction saves the settings.
    void finish() { app.reset(); }
};

// Keys go where a real key press goes: to the widget with the focus.
inline void press(QWidget &window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
    QTest::keyClick(target, key, modifiers);
}

} // namespace morvane::test

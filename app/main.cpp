/*
 * Takes one start of the program from its command line to its exit code. Whatever can end the run
 * early is settled first, then the claim on the settings file, then the settings are read and the
 * feed's fetch begins, and only after that Qt and the windows come up. The objects are locals and
 * go in reverse order, so the window and sessions end before the player, the prompts, QApplication
 * and the HTTP client they were given.
 */
#include "app/away_notifications.h"
#include "app/command_line.h"
#include "app/descriptor_limit.h"
#include "app/desktop_id.h"
#include "app/desktop_media.h"
#include "app/display_guard.h"
#include "app/display_platform.h"
#include "app/download_end_notices.h"
#include "app/morvane_app.h"
#include "app/program_end.h"
#include "app/qt_translations.h"
#include "app/single_instance.h"
#include "app/startup_feed.h"
#include "platform/file_names.h"
#include "platform/gui/message_prompts.h"
#include "platform/http_client.h"
#include "platform/media/default_player.h"
#include "platform/report_errors.h"
#include "platform/startup_marks.h"
#include "player/position_store.h"
#include "session/episode_session.h"
#include "session/sleep_timer.h"
#include "window/focus_return.h"
#include "window/main_window.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

int main(int argc, char *argv[])
{
    const morvane::CommandLine commandLine =
        morvane::ParseCommandLine(morvane::Arguments(argc, argv));
    const morvane::SettingsLocation where = morvane::SettingsInUse(commandLine, morvane::ExeName());
    // The test is for a value being present, so an exit code of 0 ends the run here as well.
    if (const auto code = morvane::FinishEarly(commandLine, where.iniPath))
        return *code;
    // The text goes to stderr because there is no QApplication yet to show a box with.
    if (const std::string shortage = morvane::DescriptorShortage(); !shortage.empty()) {
        std::fputs(shortage.c_str(), stderr);
        return 1;
    }

    morvane::SingleInstance instance(where.iniPath);
    // What a copy already running is asked: to set its sleep timer or
    // play what this start names, else to show itself.
    QByteArray request = morvane::SingleInstance::ShowRequest();
    // Only one request is sent, the first that applies: a start naming sleep minutes and a file
    // asks for the timer alone.
    if (commandLine.sleepMinutes)
        request = morvane::SingleInstance::SleepRequest(*commandLine.sleepMinutes);
    else if (commandLine.playLatest)
        request = morvane::SingleInstance::PlayLatestRequest();
    else if (!commandLine.file.isEmpty())
        request = morvane::SingleInstance::OpenRequest(commandLine.file);
    // Only First goes on to build anything, so two copies do not write the same settings file.
    switch (instance.claim(10000, request)) {
    case morvane::SingleInstance::Claim::First:
        break;
    case morvane::SingleInstance::Claim::HandedOver:
        return 0;
    case morvane::SingleInstance::Claim::NoAnswer:
        std::fputs("morvane: another copy holds this settings file but does not answer.\n", stderr);
        return 1;
    }

    morvane::StartupMark("main");
    // The settings file is read once, here; the feed it names is fetched on a worker thread from
    // here on, while Qt starts and the windows are built.
    morvane::SettingsAtStart settings = morvane::ReadSettingsAtStart(where);
    // Declared ahead of the feed and the app because both are handed a reference to it and must
    // end first.
    morvane::HttpClient http;
    morvane::StartupFeed startupFeed(settings.settings, http);

    // An optional, so that the guard can end right after QApplication is built instead of at the
    // end of main.
    std::optional<morvane::DisplayGuard> guard(std::in_place);
    argv = morvane::WithDisplayPlatform(argc, argv);
    // QApplication keeps referring to argc and argv, so both must stay valid for as long as it
    // lives.
    QApplication application(argc, argv);
    guard.reset();
    QGuiApplication::setDesktopFileName(QString::fromLatin1(morvane::kDesktopEntryId));
    morvane::LoadQtTranslations(application);
    morvane::StartupMark("qt_ready");

    const QString title = QStringLiteral("Morvane v2");
    morvane::MessagePrompts prompts(title);
    morvane::ReportErrors(prompts, [&] {
        morvane::DefaultMediaPlayer player;
        // The constructor gets the settings already read and so does not read the file again;
        // `settings` is moved from and must not be used after this.
        morvane::MorvaneApp app(morvane::ExeName(), http, prompts, player, where,
                                morvane::PositionStore::DefaultFolder(), {}, std::move(settings));
        morvane::TfrmMain &main = app.frmMain();
        morvane::StartupMark("windows_built");
        morvane::SleepTimer &sleep = app.sleepTimer();
        instance.listen([&main] { main.BringToFront(); },
                        [&sleep](int minutes) { sleep.setMinutes(minutes); });
        instance.onRequest([&main](const QByteArray &line) {
            // From the event loop, as a click would: the play command may ask and wait.
            if (line == morvane::SingleInstance::PlayLatestRequest()) {
                // With `main` as its context the timer's call is dropped if the window goes first,
                // so the captured reference is not used after its end.
                QTimer::singleShot(0, &main, [&main] {
                    main.BringToFront();
                    main.PlayLatest();
                });
            } else if (const auto path = morvane::SingleInstance::OpenedPath(line)) {
                // The path is copied into the lambda: `path` itself is gone by the time the timer
                // fires.
                QTimer::singleShot(0, &main, [&main, file = *path] {
                    main.BringToFront();
                    main.PlayLocalFile(file);
                });
            }
        });
        // Made before FormCreate, so that a close confirmed in there is not lost: exec() then
        // returns at once instead of starting the loop.
        morvane::ProgramEnd end(main);
        app.episodes().setFirstFeed(
            [&startupFeed](const QString &url, const QString &urlFormat, morvane::RSSItems &items) {
                return startupFeed.take(url, urlFormat, items);
            });
        main.FormCreate();
        // This and the three objects after it are declared after `app`, so they are destroyed
        // before the window and sessions they were given.
        const morvane::DesktopMedia desktopMedia(app.episodes(), app.playback(), main);
        const morvane::DownloadEndNotices downloadNotices(main, app.episodes());
        const morvane::AwayNotifications awayNotices(app.watch(), app.autoDownload(),
                                                     app.episodes());
        const morvane::FocusReturn focusReturn(main);
        main.show();
        // Window managers that skip windows without a taskbar button would leave it unfocused.
        main.activateWindow();
        morvane::StartupMark("shown");
        // What the command line names plays once the window shows, after any box of the feed.
        if (commandLine.playLatest)
            QTimer::singleShot(0, &main, [&main] { main.PlayLatest(); });
        else if (!commandLine.file.isEmpty())
            QTimer::singleShot(0, &main,
                               [&main, file = commandLine.file] { main.PlayLocalFile(file); });
        // The loop's result is not used. The settings are saved after this returns, when `app` is
        // destroyed at the end of the lambda.
        end.exec();
    });
    return 0;
}

/*
 * Builds the sessions, stores and windows of one run and wires them together. The parts know each
 * other by plain pointers and references, so each is built after what it is handed, and the order
 * of the members together with the destructor decides who outlives whom. Later changes travel by
 * signal: new listening settings go from the episode session to playback, and a new episode's
 * address goes from the watch to the automatic download.
 */
#include "app/morvane_app.h"

#include "desktop/folder_opener.h"
#include "download/download_window.h"
#include "platform/file_names.h"
#include "platform/startup_marks.h"
#include "player/position_store.h"
#include "player/sound_store.h"
#include "session/auto_download.h"
#include "session/download_job.h"
#include "session/downloaded_index.h"
#include "session/episode_session.h"
#include "session/episode_watch.h"
#include "session/heard_store.h"
#include "session/playback_session.h"
#include "session/sleep_timer.h"
#include "window/main_window.h"

#include <QClipboard>
#include <QGuiApplication>

namespace morvane {

SettingsAtStart ReadSettingsAtStart(const SettingsLocation &where)
{
    // The defaults go in first because LoadSettings works on the object it is handed; `notice`
    // stays empty when reading had nothing to tell.
    SettingsAtStart read{DefaultSettings(where.defaultSavePath), std::nullopt};
    read.notice = LoadSettings(read.settings, where.iniPath, where.defaultSavePath);
    return read;
}

MorvaneApp::MorvaneApp(const QString &exePath, HttpClient &http, Prompts &prompts,
                       MediaPlayer &player, const SettingsLocation &where,
                       const QString &stateFolder, const std::function<bool()> &trayAvailable,
                       std::optional<SettingsAtStart> read)
{
    // The two paths fall back separately: a start that names only its settings file still saves
    // downloads in the executable's folder.
    const SettingsLocation at{where.iniPath.isEmpty() ? SettingsFilePath(exePath) : where.iniPath,
                              where.defaultSavePath.isEmpty() ? ExtractFilePath(exePath)
                                                              : where.defaultSavePath};
    // From here on `read` holds a value, which the unchecked uses below rely on.
    if (!read)
        read = ReadSettingsAtStart(at);

    playback_ = std::make_unique<PlaybackSession>(player, prompts);
    // Without a state folder the four stores stay null: playback is given none, and the episode
    // session receives null for positions, heard and downloads.
    if (!stateFolder.isEmpty()) {
        positions_ = std::make_unique<PositionStore>(stateFolder);
        playback_->setPositionStore(positions_.get());
        sound_ = std::make_unique<SoundStore>(stateFolder);
        playback_->setSoundStore(sound_.get());
        heard_ = std::make_unique<HeardStore>(stateFolder);
        downloads_ = std::make_unique<DownloadedIndex>(stateFolder);
    }
    download_ = std::make_unique<DownloadJob>(http);
    folderOpener_ = std::make_unique<FolderOpener>();
    FolderOpener *opener = folderOpener_.get();
    // The initializers must keep the order in which Deps declares its fields. The pointers are
    // taken at this moment, so the stores, playback and download job have to exist already. Any
    // notice from reading the settings counts as the file being unread.
    episodes_ = std::make_unique<EpisodeSession>(EpisodeSession::Deps{
        .settings = read->settings,
        .iniPath = at.iniPath,
        .defaultSavePath = at.defaultSavePath,
        .http = &http,
        .prompts = &prompts,
        .playback = playback_.get(),
        .download = download_.get(),
        .settingsUnread = read->notice.has_value(),
        .setClipboard =
            [](const QString &text) {
                QClipboard *clipboard = QGuiApplication::clipboard();
                clipboard->clear();
                clipboard->setText(text);
            },
        .openFolder =
            [opener](const QString &folder, std::function<void(const QString &)> failed) {
                opener->open(folder, std::move(failed));
            },
        .positions = positions_.get(),
        .heard = heard_.get(),
        .downloads = downloads_.get(),
    });

    EpisodeSession *episodes = episodes_.get();
    PlaybackSession *playback = playback_.get();
    const auto skipIntro = [episodes, playback] {
        // The setting is in seconds and playback takes milliseconds: 90 becomes 90000.
        playback->setIntroSkipMs(episodes->settings().listen.skipIntroSeconds * 1000);
    };
    // Called once by hand, since the connection below acts only on a later signal and the value
    // loaded at the start has to reach playback too.
    skipIntro();
    QObject::connect(episodes, &EpisodeSession::listenSettingsChanged, playback, skipIntro);
    sleep_ = std::make_unique<SleepTimer>(*playback_);
    autoDownload_ = std::make_unique<AutoDownload>(*episodes_);
    watch_ = std::make_unique<EpisodeWatch>(*episodes_, *playback_, http);
    // The automatic download is the connection's context, so the connection ends with it and the
    // captured pointer is not used afterwards.
    QObject::connect(watch_.get(), &EpisodeWatch::newEpisode, autoDownload_.get(),
                     [download = autoDownload_.get()](const QString &, const QString &address) {
                         download->fetch(address);
                     });

    frmMain_ = std::make_unique<TfrmMain>(TfrmMain::Deps{.episodes = episodes_.get(),
                                                         .playback = playback_.get(),
                                                         .prompts = &prompts,
                                                         .settingsNotice = read->notice,
                                                         .trayAvailable = trayAvailable,
                                                         .sleep = sleep_.get()});
    TfrmMain *main = frmMain_.get();
    StartupMark("main_window_built");
    // The main window is the parent and deletes this one, so the member stays a plain pointer and
    // is valid only while frmMain_ lives. playAfterDown is passed as a function, so that the
    // window asks for the current setting and not the one at the start.
    frmDownload_ = new TfrmDownload(
        main, *download_, prompts, [episodes] { return episodes->settings().playAfterDown; },
        [main](const QByteArray &path) { main->PlayFile(path); }, main);
    StartupMark("other_windows_built");
}

MorvaneApp::~MorvaneApp()
{
    // The windows first: the main window's end saves through the sessions. The watch's worker
    // is stopped before the sessions it reports to go.
    frmMain_.reset();
    // The other members follow in reverse order of declaration: the folder opener, the automatic
    // download, the sleep timer, the episode session, the download job and playback, with the
    // stores last because the sessions hold pointers to them.
    watch_.reset();
}

TfrmOptions &MorvaneApp::frmOptions()
{
    // Asked of the main window at each call and not kept, as the dialog is not among the windows
    // built in the constructor.
    return frmMain_->optionsDialog();
}

} // namespace morvane

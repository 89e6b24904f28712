#pragma once

#include "settings/settings.h"
#include "settings/settings_location.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace morvane {

class AutoDownload;
class DownloadJob;
class DownloadedIndex;
class HeardStore;
class EpisodeWatch;
class EpisodeSession;
class FolderOpener;
class HttpClient;
class MediaPlayer;
class PlaybackSession;
class PositionStore;
class Prompts;
class SleepTimer;
class SoundStore;
class TfrmDownload;
class TfrmMain;
class TfrmOptions;

// The settings of one run as read from its file, once, at the start.
struct SettingsAtStart
{
    Settings settings;
    std::optional<QString> notice; // what reading the file had to tell the user
};
SettingsAtStart ReadSettingsAtStart(const SettingsLocation &where);

// The program put together: the sessions first, then the windows that show them in their order
// (the main window, the download window; the options dialog follows at its first showing). The
// sessions outlive the windows, whose end still saves through them.
class MorvaneApp
{
public:
    // An empty `where` keeps the settings beside the executable; `stateFolder` is where listening
    // positions are kept, and an empty one keeps none. `trayAvailable` tells whether the desktop
    // has a system tray; an empty one asks Qt. Without `read` the settings file is read here.
    MorvaneApp(const QString &exePath, HttpClient &http, Prompts &prompts, MediaPlayer &player,
               const SettingsLocation &where = {}, const QString &stateFolder = QString(),
               const std::function<bool()> &trayAvailable = {},
               std::optional<SettingsAtStart> read = std::nullopt);
    ~MorvaneApp();

    EpisodeSession &episodes() { return *episodes_; }
    PlaybackSession &playback() { return *playback_; }
    DownloadJob &download() { return *download_; }
    SleepTimer &sleepTimer() { return *sleep_; }
    EpisodeWatch &watch() { return *watch_; }
    AutoDownload &autoDownload() { return *autoDownload_; }
    TfrmMain &frmMain() { return *frmMain_; }
    TfrmDownload &frmDownload() { return *frmDownload_; }
    TfrmOptions &frmOptions();

private:
    std::unique_ptr<PositionStore> positions_;
    std::unique_ptr<SoundStore> sound_;
    std::unique_ptr<HeardStore> heard_;
    std::unique_ptr<DownloadedIndex> downloads_;
    std::unique_ptr<PlaybackSession> playback_;
    std::unique_ptr<DownloadJob> download_;
    std::unique_ptr<EpisodeSession> episodes_;
    std::unique_ptr<SleepTimer> sleep_;
    std::unique_ptr<AutoDownload> autoDownload_;
    std::unique_ptr<EpisodeWatch> watch_;
    // After the session whose messages its late answers show, so it goes first.
    std::unique_ptr<FolderOpener> folderOpener_;
    std::unique_ptr<TfrmMain> frmMain_;
    TfrmDownload *frmDownload_ = nullptr; // owned by the main window
};

} // namespace morvane

#pragma once

#include "settings/settings_location.h"

#include <QString>
#include <functional>
#include <memory>

namespace morvane {

class HttpClient;
class MediaPlayer;
class Prompts;
class TfrmDownload;
class TfrmMain;
class TfrmOptions;

// The windows, created in their order: the main window, the download window; the options dialog
// follows at its first showing. The others live as long as the main window.
class MorvaneApp
{
public:
    // An empty `where` keeps the settings beside the executable; `stateFolder` is where listening
    // positions are kept, and an empty one keeps none. `trayAvailable` tells whether the desktop
    // has a system tray; an empty one asks Qt.
    MorvaneApp(const QString &exePath, HttpClient &http, Prompts &prompts, MediaPlayer &player,
               const SettingsLocation &where = {}, const QString &stateFolder = QString(),
               const std::function<bool()> &trayAvailable = {});
    ~MorvaneApp();

    TfrmMain &frmMain() { return *frmMain_; }
    TfrmDownload &frmDownload() { return *frmDownload_; }
    TfrmOptions &frmOptions();

private:
    std::unique_ptr<TfrmMain> frmMain_;
    TfrmDownload *frmDownload_ = nullptr; // owned by the main window
};

} // namespace morvane

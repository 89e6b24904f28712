#include "app/morvane_app.h"

#include "download/download_window.h"
#include "platform/startup_marks.h"
#include "platform/text_codec.h"
#include "window/main_window.h"

namespace morvane {

MorvaneApp::MorvaneApp(const QString &exePath, HttpClient &http, Prompts &prompts,
                       MediaPlayer &player, const SettingsLocation &where,
                       const QString &stateFolder, const std::function<bool()> &trayAvailable)
{
    frmMain_ = std::make_unique<TfrmMain>(TfrmMain::Deps{.exePath = exePath,
                                                         .iniPath = where.iniPath,
                                                         .defaultSavePath = where.defaultSavePath,
                                                         .http = &http,
                                                         .prompts = &prompts,
                                                         .player = &player,
                                                         .stateFolder = stateFolder,
                                                         .trayAvailable = trayAvailable});
    TfrmMain *main = frmMain_.get();
    StartupMark("main_window_built");
    frmDownload_ = new TfrmDownload(
        main, http, prompts, [main] { return main->settings().playAfterDown; },
        [main](const QByteArray &path) { main->PlayFile(path); }, main);
    StartupMark("other_windows_built");
    main->attachDownloadWindow(frmDownload_);
}

MorvaneApp::~MorvaneApp() = default;

TfrmOptions &MorvaneApp::frmOptions()
{
    return frmMain_->optionsDialog();
}

} // namespace morvane

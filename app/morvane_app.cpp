#include "app/morvane_app.h"

#include "app/main_window.h"
#include "download/download_window.h"
#include "platform/text_codec.h"
#include "settings/options_dialog.h"

namespace morvane {

MorvaneApp::MorvaneApp(const QString &exePath, HttpClient &http, Prompts &prompts,
                       MediaPlayer &player)
{
    frmMain_ = std::make_unique<TfrmMain>(TfrmMain::Deps{exePath, &http, &prompts, &player});
    TfrmMain *main = frmMain_.get();
    frmDownload_ = new TfrmDownload(
        main, http, prompts, [main] { return main->Settings.playAfterDown; },
        [main](const QByteArray &path) { main->PlayFile(path); }, main);
    frmOptions_ = new TfrmOptions(prompts, main);
    main->attachWindows(frmDownload_, frmOptions_);
}

MorvaneApp::~MorvaneApp() = default;

} // namespace morvane

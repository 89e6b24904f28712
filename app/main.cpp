#include "app/main_window.h"
#include "app/morvane_app.h"
#include "platform/file_names.h"
#include "platform/gui/message_prompts.h"
#include "platform/gui/report_errors.h"
#include "platform/http_client.h"
#include "platform/media/mpv_player.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    const QString title = QStringLiteral("Morvane v2");
    morvane::MessagePrompts prompts(title);
    morvane::ReportErrors(prompts, [&prompts] {
        morvane::HttpClient http;
        morvane::MpvMediaPlayer player;
        morvane::MorvaneApp app(morvane::ExeName(), http, prompts, player);
        morvane::TfrmMain &main = app.frmMain();
        main.onClosed = [] { QCoreApplication::quit(); };
        main.FormCreate();
        main.show();
        QApplication::exec();
    });
    return 0;
}

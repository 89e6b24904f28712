#include "app/download_notifications.h"

#include "download/download_window.h"
#include "platform/file_names.h"
#include "window/main_window.h"

#include <QApplication>
#include <QPointer>
#include <QSystemTrayIcon>

namespace morvane {

// On Windows the notice is the tray icon's balloon; a click on it opens the download's folder.
class DownloadNotices : public QObject
{
public:
    explicit DownloadNotices(TfrmMain &main) : main_(main) {}

    void notify(const QString &summary, const QString &body, const QString &folder, bool failed)
    {
        // The tray icon comes and goes with the options.
        QSystemTrayIcon *tray = main_.findChild<QSystemTrayIcon *>(QStringLiteral("TrayIcon"));
        if (!tray || !tray->isVisible() || !QSystemTrayIcon::supportsMessages())
            return;
        if (tray != tray_) {
            tray_ = tray;
            connect(tray, &QSystemTrayIcon::messageClicked, this, [this] {
                if (!folder_.isEmpty())
                    main_.OpenFolder(folder_);
            });
        }
        folder_ = folder;
        tray->showMessage(summary, body,
                          failed ? QSystemTrayIcon::Warning : QSystemTrayIcon::Information);
    }

private:
    TfrmMain &main_;
    QPointer<QSystemTrayIcon> tray_;
    QString folder_;
};

namespace {

// The main window or one of its own windows (the download window, a box) has the focus.
bool userIsHere(const TfrmMain &main)
{
    if (!main.isVisible() || main.isMinimized())
        return false;
    for (const QWidget *w = QApplication::activeWindow(); w; w = w->parentWidget())
        if (w == &main)
            return true;
    return false;
}

} // namespace

DownloadNotifications::DownloadNotifications(TfrmMain &main, TfrmDownload &download)
    : notices_(std::make_unique<DownloadNotices>(main))
{
    download.setOnEnded([this, &main, &download](bool succeeded, const QString &reason) {
        if (userIsHere(main))
            return;
        const QString path = download.targetPath();
        if (succeeded)
            notices_->notify(QStringLiteral("다운로드 완료"), ExtractFileName(path),
                             ExtractFilePath(path), false);
        else
            notices_->notify(QStringLiteral("다운로드 실패"),
                             reason.isEmpty() ? ExtractFileName(path) : reason,
                             ExtractFilePath(path), true);
    });
}

DownloadNotifications::~DownloadNotifications() = default;

} // namespace morvane

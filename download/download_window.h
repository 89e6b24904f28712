#pragma once

#include "download/status_callback.h"

#include <QByteArray>
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QProgressBar;

namespace morvane {

class HttpClient;
class Prompts;

// The small tool window that shows the one running download and is the only way to cancel it.
// It holds the job: address, target, the name in its caption, the busy and cancel flags.
class TfrmDownload : public QWidget
{
    Q_OBJECT
public:
    TfrmDownload(QWidget *mainWindow, HttpClient &http, Prompts &prompts,
                 std::function<bool()> playAfterDown,
                 std::function<void(const QByteArray &)> playFile, QWidget *parent = nullptr);

    void SetFileName(const QString &name);
    void PrepareDownload(const QString &url, const QString &path);
    void UpdateProgress(quint64 progress, quint64 progressMax);
    // Runs the whole transfer on this thread, reports how it ended and hides the window.
    void StartDownload();
    // The program is ending: stop a running transfer quietly, keeping what it got so far for
    // the next download of the same episode to the same file.
    void CancelForQuit();
    // The close event: while busy it only asks whether to cancel, and the window stays.
    void FormClose(QCloseEvent *event);
    // Told when a transfer has ended done or failed (not cancelled, not at the program's end),
    // before the question or message that follows; `reason` says why it failed.
    using Ended = std::function<void(bool succeeded, const QString &reason)>;
    void setOnEnded(Ended onEnded) { onEnded_ = std::move(onEnded); }

    // The job as prepared, and whether its transfer runs or the user confirmed cancelling it.
    const QString &downloadUrl() const { return downloadUrl_; }
    const QString &targetPath() const { return targetPath_; }
    bool isDownloading() const { return downloading_; }
    bool isCanceled() const { return canceled_; }
    // The transfer's progress callback, attached to this window at the start of a transfer.
    const TCallback &statusCallback() const { return statusCallback_; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // Escape closes, as the close box does.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void ReportOutcome(bool succeeded, bool aborted, const QString &reason);

    // Each has its name here as its object name; the window's own is "frmDownload".
    QLabel *lblDownload = nullptr;
    QProgressBar *prgDownload = nullptr;

    QWidget *mainWindow_;
    HttpClient &http_;
    Prompts &prompts_;
    std::function<bool()> playAfterDown_;
    std::function<void(const QByteArray &)> playFile_;
    bool downloading_ = false;
    bool canceled_ = false;
    QString downloadUrl_;
    QString targetPath_;
    QString fileName_;
    TCallback statusCallback_;
    Ended onEnded_;
    // How often the transfer wakes to pump events while no byte arrives.
    static constexpr int kPumpIntervalMs = 20;
    bool quitting_ = false;
};

} // namespace morvane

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

    QLabel *lblDownload = nullptr;
    QProgressBar *prgDownload = nullptr;

    bool downloading = false;
    bool canceled = false;
    QString downloadUrl;
    QString targetPath;
    QString fileName;
    TCallback statusCallback;

    // How often the transfer wakes to pump events while no byte arrives.
    int pumpIntervalMs = 20;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // Escape closes, as the close box does.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void ReportOutcome(bool succeeded, bool aborted, const QString &reason);

    QWidget *mainWindow_;
    HttpClient &http_;
    Prompts &prompts_;
    std::function<bool()> playAfterDown_;
    std::function<void(const QByteArray &)> playFile_;
    bool quitting_ = false;
};

} // namespace morvane

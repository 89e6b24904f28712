#pragma once

#include <QObject>
#include <QString>

namespace morvane {

class HttpClient;

// The one download: an address into a file, through a `.part` file beside it that a cut
// transfer leaves for the next try. The transfer runs on this thread and handles events while it
// waits, so the window stays alive and a cancel can arrive; the download window is only its view.
class DownloadJob : public QObject
{
    Q_OBJECT
public:
    enum class Outcome { Succeeded, Failed, Canceled, Quit };

    explicit DownloadJob(HttpClient &http, QObject *parent = nullptr);

    // The whole transfer, announced by the signals below in their order. Empty arguments do
    // nothing and give Failed without a signal.
    Outcome run(const QString &url, const QString &path);
    // The same transfer without the download window or its questions (a download the program
    // starts itself): its own caller tells the outcome.
    Outcome runUnattended(const QString &url, const QString &path);
    // The running (or last) run was unattended.
    bool unattended() const { return unattended_; }
    // The user confirmed cancelling: the transfer stops and leaves nothing behind.
    void cancel();
    // The program is ending: the transfer stops quietly and keeps what it got for the next
    // download of the same episode to the same file; nothing more is announced.
    void cancelForQuit();

    // From started() to the end of finished().
    bool isRunning() const { return running_; }
    bool isCanceled() const { return canceled_; }
    // The job of the last run, kept after it ended.
    const QString &url() const { return url_; }
    const QString &path() const { return path_; }

    // How often the transfer wakes to handle events while no byte arrives.
    static constexpr int kPumpIntervalMs = 20;

signals:
    void started(const QString &url, const QString &path);
    // Bytes so far and the total, which is known (never 0).
    void progress(quint64 received, quint64 total);
    // Done or failed, never after a cancel or a quit; `reason` says why it failed. Every
    // listener hears it before finished() asks or tells the user anything.
    void ended(bool ok, const QString &path, const QString &reason);
    // Last, while the job still counts as running: a download command during the question that
    // follows is refused as during the transfer.
    void finished(morvane::DownloadJob::Outcome outcome, const QString &reason);

private:
    bool onProgress(quint64 received, quint64 total);

    HttpClient &http_;
    bool running_ = false;
    bool canceled_ = false;
    bool quitting_ = false;
    bool unattended_ = false;
    QString url_;
    QString path_;
};

} // namespace morvane

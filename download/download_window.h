#pragma once

#include <QByteArray>
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QProgressBar;

namespace morvane {

class DownloadJob;
class Prompts;

// The small tool window that shows the one running download and is the only way to cancel it:
// the view of the download job. It shows itself when the job starts, follows its progress,
// tells its outcome and hides.
class TfrmDownload : public QWidget
{
    Q_OBJECT
public:
    TfrmDownload(QWidget *mainWindow, DownloadJob &job, Prompts &prompts,
                 std::function<bool()> playAfterDown,
                 std::function<void(const QByteArray &)> playFile, QWidget *parent = nullptr);

    // The caption and the label for a job about to run, the bar at zero.
    void PrepareDownload(const QString &url, const QString &path);
    void UpdateProgress(quint64 progress, quint64 progressMax);
    // The close event: while busy it only asks whether to cancel, and the window stays.
    void FormClose(QCloseEvent *event);

    DownloadJob &job() const { return job_; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // Escape closes, as the close box does.
    void keyPressEvent(QKeyEvent *event) override;

private:
    // After the job's end was heard everywhere: the question or the message, then the window
    // goes.
    void ReportOutcome(int outcome, const QString &reason);

    // Each has its name here as its object name; the window's own is "frmDownload".
    QLabel *lblDownload = nullptr;
    QProgressBar *prgDownload = nullptr;

    QWidget *mainWindow_;
    DownloadJob &job_;
    Prompts &prompts_;
    std::function<bool()> playAfterDown_;
    std::function<void(const QByteArray &)> playFile_;
    bool outcomeTold_ = false; // the job's end was told: closing asks nothing
};

} // namespace morvane

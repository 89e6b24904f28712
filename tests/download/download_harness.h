#pragma once

#include "download/download_window.h"
#include "platform/http_client.h"
#include "session/download_job.h"
#include "tests/support/named_child.h"
#include "tests/support/scripted_prompts.h"

#include <QCryptographicHash>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace morvane::test {

// A file's hash, or what keeps it from having one.
inline QByteArray fileState(const QString &path)
{
    QFile f(path);
    if (!f.exists())
        return "absent";
    if (!f.open(QIODevice::ReadOnly))
        return "unreadable";
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
}

// The download job with a real client and scripted prompts, and the window that shows it, run as
// the download command runs it.
struct Harness
{
    explicit Harness(HttpClient::Options options = {}) : http(options) {}

    QWidget mainWindow;
    HttpClient http;
    ScriptedPrompts prompts;
    bool playAfterDown = false;
    QList<QByteArray> played;
    DownloadJob job{http};
    TfrmDownload window{&mainWindow, job, prompts, [this] { return playAfterDown; },
                        [this](const QByteArray &path) { played << path; }};

    // The window's label and bar.
    QLabel *label() const { return child<QLabel>(window, "lblDownload"); }
    QProgressBar *bar() const { return child<QProgressBar>(window, "prgDownload"); }

    void run(const QString &url, const QString &path) { job.run(url, path); }
};

// Calls `action` once, from inside the transfer's event pumps, when `when` holds.
class PumpHook
{
public:
    PumpHook(std::function<bool()> when, std::function<void()> action)
        : when_(std::move(when)), action_(std::move(action))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (fired || !when_())
                return;
            fired = true;
            action_();
        });
        timer_.start(1);
    }
    bool fired = false;

private:
    QTimer timer_;
    std::function<bool()> when_;
    std::function<void()> action_;
};

} // namespace morvane::test

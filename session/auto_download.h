#pragma once

#include <QObject>
#include <QString>

namespace morvane {

class EpisodeSession;

// "새 방송 자동 다운로드": a new episode goes into the download folder under the template's file
// name, without a dialog, through the one download job (its `.part`, resume and strict-206
// rules, and the refusal of a second download while it runs). A file already there is left
// alone. The outcome is this object's to tell, not the download window's.
class AutoDownload : public QObject
{
    Q_OBJECT
public:
    explicit AutoDownload(EpisodeSession &episodes, QObject *parent = nullptr);

    enum class Start { Started, Off, Busy, Exists, NoName };
    // Starts it from the event loop a moment later, so the caller's signal has ended first.
    // Off while [Listen] AutoDownload is not set.
    Start fetch(const QString &address);
    // The file the address goes into.
    QString targetFor(const QString &address) const;

signals:
    // Done or failed, with the failure's reason (never after a quit).
    void ended(bool ok, const QString &path, const QString &reason);

private:
    void run(const QString &address, const QString &path);

    EpisodeSession &episodes_;
    bool pending_ = false;
};

} // namespace morvane

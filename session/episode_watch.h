#pragma once

#include "feed/rss_item.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace morvane {

class EpisodeSession;
class HttpClient;
class PlaybackSession;

// The watch for a new episode: every few minutes, also with the window in the tray, the feed is
// fetched on a worker thread with the request settings of a reload, never while a download runs.
// A newest title not seen before is announced; the list takes the fetched one only while nothing
// is selected and nothing plays. A check that fails says nothing and leaves the list alone; the
// next interval tries again. Between checks it holds no timer but the interval's and no list.
class EpisodeWatch : public QObject
{
    Q_OBJECT
public:
    EpisodeWatch(EpisodeSession &episodes, PlaybackSession &playback, HttpClient &http,
                 QObject *parent = nullptr);
    // Stops a running check (within a fraction of a second) and waits for its thread.
    ~EpisodeWatch() override;

    // Minutes between checks (1-1440); 0 stops the watch. Follows [Listen] WatchMinutes.
    void setIntervalMinutes(int minutes);
    void setIntervalMs(int ms); // tests
    bool watching() const { return interval_.isActive(); }
    int intervalMs() const { return interval_.interval(); }

    // One check now, or as soon as the running download ends.
    void checkNow();
    bool checking() const { return worker_ != nullptr; }

    // What a check does with the answer, outside the window's reach: the slow rule of a reload
    // (fewer than Options::slowBytes in the last slowSeconds ends it) and its body cap.
    struct Result
    {
        bool ok = false;
        RSSItems items; // kept only for a newest episode not seen before
        QString error;
        // The newest episode of the answer.
        QByteArray newestTitle;
        QByteArray newestAddress;
        int newestDate = 0;
    };
    static Result Fetch(HttpClient &http, const QString &url, const QString &urlFormat,
                        const std::atomic<bool> &stop);

signals:
    // A newest title not seen before, with its address.
    void newEpisode(const QString &title, const QString &address);
    // After every check that ran to its end; `ok` false for a failed one (tests, nothing more).
    void checked(bool ok);

private:
    struct Worker;
    void start();
    void arrived(Result result);
    void stopWorker();
    // Tells the check under way to stop without waiting for it (a parse cannot be cut short):
    // it is joined once it has ended, at the next check or at the end.
    void retireWorker();
    void joinRetired(bool all);
    void remember(const RSSItems &items);
    // Against what was seen: a first sight (no list yet) only sets the yardstick, and an
    // episode the feed dropped brings no older one forward as new.
    static bool isNew(const QByteArray &title, int date, const QByteArray &seenTitle, int seenDate);

    EpisodeSession &episodes_;
    PlaybackSession &playback_;
    HttpClient &http_;
    QTimer interval_;
    std::unique_ptr<Worker> worker_;
    std::vector<std::unique_ptr<Worker>> retired_;
    quint64 generation_ = 0; // of the check under way, so a stopped one's answer is dropped
    bool due_ = false;       // a check waits for the download to end
    // The newest episode seen, by the list or by a check: the announcement's yardstick.
    QByteArray seenTitle_;
    int seenDate_ = 0; // yyyymmdd
};

} // namespace morvane

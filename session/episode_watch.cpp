#include "session/episode_watch.h"

#include "feed/feed_loader.h"
#include "platform/error.h"
#include "platform/http_client.h"
#include "platform/media/media_player.h"
#include "platform/text_codec.h"
#include "session/download_job.h"
#include "session/episode_session.h"
#include "session/playback_session.h"

#include <QMetaObject>
#include <QScopeGuard>

#include <chrono>
#include <memory>

namespace morvane {

namespace {

// How often the worker's transfer wakes to see whether it is to stop.
constexpr int kWakeMs = 200;

int dateOf(const RSSItem &item)
{
    return item.year * 10000 + item.month * 100 + item.day;
}

// The newest episode, as EpisodeSession::newestIndex picks it: the latest date in the titles,
// the first such item on a tie.
const RSSItem *newest(const RSSItems &items)
{
    const RSSItem *best = nullptr;
    for (const RSSItem &item : items)
        if (!best || dateOf(item) > dateOf(*best))
            best = &item;
    return best;
}

} // namespace

struct EpisodeWatch::Worker
{
    std::atomic<bool> stop{false};
    std::atomic<bool> ended{false};
    std::thread thread;
};

EpisodeWatch::EpisodeWatch(EpisodeSession &episodes, PlaybackSession &playback, HttpClient &http,
                           QObject *parent)
    : QObject(parent), episodes_(episodes), playback_(playback), http_(http)
{
    // Checks minutes apart need no precision: the system may gather the wake-ups.
    interval_.setTimerType(Qt::VeryCoarseTimer);
    connect(&interval_, &QTimer::timeout, this, &EpisodeWatch::checkNow);
    if (episodes_.listed())
        remember(episodes_.episodes());
    connect(&episodes_, &EpisodeSession::episodesChanged, this,
            [this] { remember(episodes_.episodes()); });
    DownloadJob &download = episodes_.download();
    // A download takes the line: a check under way gives way and comes again after it.
    connect(&download, &DownloadJob::started, this, [this] {
        if (worker_) {
            retireWorker();
            due_ = true;
        }
    });
    connect(&download, &DownloadJob::finished, this, [this] {
        if (std::exchange(due_, false))
            QTimer::singleShot(0, this, &EpisodeWatch::checkNow);
    });
    connect(&episodes_, &EpisodeSession::listenSettingsChanged, this,
            [this] { setIntervalMinutes(episodes_.settings().listen.watchMinutes); });
    setIntervalMinutes(episodes_.settings().listen.watchMinutes);
}

EpisodeWatch::~EpisodeWatch()
{
    stopWorker();
    joinRetired(true);
}

void EpisodeWatch::setIntervalMinutes(int minutes)
{
    if (minutes < 1 || minutes > ListenSettings::kMaxWatchMinutes) {
        interval_.stop();
        due_ = false;
        return;
    }
    setIntervalMs(minutes * 60'000);
}

void EpisodeWatch::setIntervalMs(int ms)
{
    if (interval_.isActive() && interval_.interval() == ms)
        return;
    interval_.start(ms);
}

void EpisodeWatch::checkNow()
{
    if (worker_)
        return; // the one under way answers for this interval too
    if (episodes_.download().isRunning()) {
        due_ = true;
        return;
    }
    start();
}

void EpisodeWatch::start()
{
    joinRetired(false);
    worker_ = std::make_unique<Worker>();
    Worker *w = worker_.get();
    const QString url = episodes_.settings().rssUrl;
    const QString urlFormat = episodes_.settings().urlFormat;
    HttpClient &http = http_;
    // The result comes back through the event queue; a watch gone by then (the worker is
    // joined in its destructor) takes no delivery, as the context object is gone too.
    const quint64 generation = ++generation_;
    w->thread = std::thread([this, w, generation, url, urlFormat, &http, seenTitle = seenTitle_,
                             seenDate = seenDate_, listEmpty = !episodes_.listed()] {
        // Last, once the answer is let go too: a retired worker is joined only then.
        const auto ended = qScopeGuard([w] { w->ended = true; });
        auto result = std::make_shared<Result>(Fetch(http, url, urlFormat, w->stop));
        if (w->stop)
            return;
        if (const RSSItem *top = newest(result->items)) {
            result->newestTitle = top->title;
            result->newestAddress = top->mp3Url;
            result->newestDate = dateOf(*top);
        }
        // A list with nothing new is let go here, not on the window's thread, unless the
        // window has none (its last load failed).
        if (!listEmpty && !isNew(result->newestTitle, result->newestDate, seenTitle, seenDate))
            result->items = RSSItems();
        QMetaObject::invokeMethod(
            this,
            [this, generation, result] {
                if (!worker_ || generation != generation_)
                    return; // stopped meanwhile
                stopWorker();
                arrived(std::move(*result));
            },
            Qt::QueuedConnection);
    });
}

void EpisodeWatch::retireWorker()
{
    if (!worker_)
        return;
    worker_->stop = true;
    retired_.push_back(std::move(worker_));
}

void EpisodeWatch::joinRetired(bool all)
{
    std::erase_if(retired_, [all](const std::unique_ptr<Worker> &w) {
        if (!all && !w->ended)
            return false;
        w->stop = true;
        if (w->thread.joinable())
            w->thread.join();
        return true;
    });
}

void EpisodeWatch::stopWorker()
{
    if (!worker_)
        return;
    worker_->stop = true;
    if (worker_->thread.joinable())
        worker_->thread.join();
    worker_.reset();
}

EpisodeWatch::Result EpisodeWatch::Fetch(HttpClient &http, const QString &url,
                                         const QString &urlFormat, const std::atomic<bool> &stop)
{
    using Clock = std::chrono::steady_clock;
    const HttpClient::Options &o = http.options();
    Result result;
    QByteArray body;
    bool tooLong = false;
    bool tooSlow = false;
    auto windowStart = Clock::now();
    qint64 windowStartBytes = 0;
    const HttpClient::TransferResult got = http.Transfer(
        url,
        [&](const char *data, std::size_t size) {
            if (body.size() + qint64(size) > o.maxBodyBytes) {
                tooLong = true;
                return false;
            }
            body.append(data, qsizetype(size));
            return true;
        },
        [&](std::uint64_t, std::uint64_t) {
            if (stop)
                return false;
            // As a reload's request: an answer that keeps coming is never cut, one that
            // trickles or stalls is.
            const auto now = Clock::now();
            if (now - windowStart >= std::chrono::seconds(o.slowSeconds)) {
                if (body.size() - windowStartBytes < o.slowBytes) {
                    tooSlow = true;
                    return false;
                }
                windowStart = now;
                windowStartBytes = body.size();
            }
            return true;
        },
        kWakeMs);
    if (got.outcome != HttpClient::Outcome::Ok) {
        result.error = tooLong   ? QStringLiteral("RSS 문서가 너무 큽니다.")
                       : tooSlow ? QStringLiteral("RSS 문서가 너무 느리게 옵니다.")
                                 : got.message;
        return result;
    }
    if (stop)
        return result;
    try {
        RSSItems items;
        if (ParseFeed(std::move(body), urlFormat, items) && !items.empty()) {
            result.items = std::move(items);
            result.ok = true;
        }
    } catch (const Error &e) {
        result.error = e.message();
    } catch (const std::exception &) {
        result.error = QStringLiteral("RSS 문서를 분석할 수 없습니다.");
    }
    return result;
}

void EpisodeWatch::remember(const RSSItems &items)
{
    if (const RSSItem *top = newest(items)) {
        seenTitle_ = top->title;
        seenDate_ = dateOf(*top);
    }
}

bool EpisodeWatch::isNew(const QByteArray &title, int date, const QByteArray &seenTitle,
                         int seenDate)
{
    return !title.isEmpty() && !seenTitle.isEmpty() && title != seenTitle && date >= seenDate;
}

void EpisodeWatch::arrived(Result result)
{
    if (!result.ok) {
        emit checked(false);
        return;
    }
    // Seen again now: a reload may have come meanwhile.
    const bool fresh = isNew(result.newestTitle, result.newestDate, seenTitle_, seenDate_);
    if (fresh || seenTitle_.isEmpty()) {
        seenTitle_ = result.newestTitle;
        seenDate_ = result.newestDate;
    }
    if ((fresh || !episodes_.listed()) && !result.items.empty()) {
        const int mode = playback_.mode();
        const bool plays = mode == MediaPlayer::Playing || mode == MediaPlayer::Paused;
        if (!plays)
            episodes_.showFetchedEpisodes(std::move(result.items));
    }
    result.items = RSSItems();
    emit checked(true);
    if (fresh)
        emit newEpisode(FromAnsi(result.newestTitle), FromAnsi(result.newestAddress));
}

} // namespace morvane

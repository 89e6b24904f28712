#include "app/startup_feed.h"

#include "feed/feed_loader.h"
#include "platform/http_client.h"
#include "platform/startup_marks.h"
#include "settings/settings.h"

#include <system_error>
#include <utility>

namespace morvane {

StartupFeed::StartupFeed(const Settings &settings, HttpClient &http)
    : url_(settings.rssUrl), urlFormat_(settings.urlFormat)
{
    try {
        worker_ = std::thread([this, &http] { run(http); });
    } catch (const std::system_error &) {
        taken_ = true; // nothing to take: the window loads the feed
    }
}

StartupFeed::~StartupFeed()
{
    if (worker_.joinable())
        worker_.join();
}

void StartupFeed::run(HttpClient &http)
{
    // LoadRSS's steps, with its outcome kept for the window: the records, no text, or the error.
    try {
        StartupMark("feed_worker_started");
        QByteArray text = FetchFeedText(url_, http); // loads libcurl on the way
        StartupMark("feed_received");
        parsed_ = ParseFeedText(std::move(text), urlFormat_, items_);
        StartupMark("feed_parsed");
    } catch (...) {
        error_ = std::current_exception();
    }
}

bool StartupFeed::take(const QString &url, const QString &urlFormat, RSSItems &items)
{
    if (taken_)
        return false;
    taken_ = true;
    StartupMark("feed_wanted");
    worker_.join();
    StartupMark("feed_taken");
    if (url != url_ || urlFormat != urlFormat_) {
        items_ = {};
        return false;
    }
    if (error_)
        std::rethrow_exception(std::exchange(error_, {}));
    if (parsed_)
        items = std::move(items_);
    return true;
}

} // namespace morvane

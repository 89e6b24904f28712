#include "app/startup_feed.h"

#include "app/episode_list.h"
#include "app/startup_marks.h"
#include "feed/feed_loader.h"
#include "platform/http_client.h"
#include "settings/settings.h"
#include "settings/settings_location.h"

#include <system_error>

namespace morvane {

StartupFeed::StartupFeed(const SettingsLocation &where, HttpClient &http)
{
    Settings settings = DefaultSettings(where.defaultSavePath);
    LoadSettings(settings, where.iniPath, where.defaultSavePath);
    url_ = settings.rssUrl;
    urlFormat_ = settings.urlFormat;
    try {
        worker_ = std::thread([this, &http] { run(http); });
    } catch (const std::system_error &) {
        run(http); // no thread to be had: fetched here, before Qt starts
    }
}

StartupFeed::~StartupFeed()
{
    if (worker_.joinable())
        worker_.join();
}

void StartupFeed::run(HttpClient &http)
{
    try {
        StartupMark("feed_worker_started");
        const QByteArray body = http.Get(url_); // loads libcurl on the way
        StartupMark("feed_received");
        RSSItems items;
        parsed_ = ParseFeed(body, urlFormat_, items);
        if (parsed_) {
            titles_ = EpisodeTitles(items);
            items_ = std::move(items);
        }
        StartupMark("feed_parsed");
    } catch (...) {
        error_ = std::current_exception();
    }
}

bool StartupFeed::take(const QString &url, const QString &urlFormat, RSSItems &items,
                       QStringList &titles)
{
    if (taken_)
        return false;
    taken_ = true;
    StartupMark("feed_wanted");
    if (worker_.joinable())
        worker_.join();
    StartupMark("feed_taken");
    if (url != url_ || urlFormat != urlFormat_)
        return false;
    if (error_)
        std::rethrow_exception(error_);
    if (parsed_) {
        items = std::move(items_);
        titles = std::move(titles_);
    } else {
        titles = EpisodeTitles(items);
    }
    return true;
}

} // namespace morvane

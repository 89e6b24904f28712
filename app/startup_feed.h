#pragma once

#include "feed/rss_item.h"

#include <QString>
#include <QStringList>
#include <exception>
#include <thread>

namespace morvane {

class HttpClient;
struct SettingsLocation;

// The feed of the start, fetched, decoded and parsed on a worker thread from the moment the
// settings file is known, while the UI thread builds the windows. The first ReloadRSS takes the
// result instead of loading the feed itself, so the order the user sees stays the same. The
// worker touches nothing but its own members and the HTTP client, which nothing else uses
// before the result is taken.
class StartupFeed
{
public:
    // Reads the feed address and the address template from the settings file and starts.
    StartupFeed(const SettingsLocation &where, HttpClient &http);
    // Waits for the worker when nobody took the result.
    ~StartupFeed();
    StartupFeed(const StartupFeed &) = delete;
    StartupFeed &operator=(const StartupFeed &) = delete;

    // Waits for the worker. When it fetched `url` with `urlFormat`, does what LoadRSS would have
    // done with that answer (fills `items`, or raises its error and leaves them), sets `titles`
    // to EpisodeTitles(items) and returns true. False, with both untouched, when the settings
    // name another address by now or the result was taken before: the caller then loads the feed
    // itself.
    bool take(const QString &url, const QString &urlFormat, RSSItems &items, QStringList &titles);

private:
    void run(HttpClient &http);

    QString url_;
    QString urlFormat_;
    RSSItems items_;
    QStringList titles_; // the list's texts for items_, made on the worker too
    bool parsed_ = false;
    std::exception_ptr error_;
    bool taken_ = false;
    std::thread worker_;
};

} // namespace morvane

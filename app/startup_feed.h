#pragma once

#include "feed/rss_item.h"

#include <QString>
#include <exception>
#include <thread>

namespace morvane {

class HttpClient;
struct Settings;

// The feed of the start, fetched, decoded and parsed on a worker thread from the moment the
// settings file is known, while the UI thread starts Qt and builds the windows. The first
// ReloadRSS takes the result instead of loading the feed itself, so the order the user sees stays
// the same: an error box before the window, or the window with its list filled.
//
// The worker touches nothing but its own members and the HTTP client, which nothing else uses
// before the result is taken; taking it joins the thread, so the UI thread sees all the worker
// wrote.
class StartupFeed
{
public:
    // Starts the worker on the feed address and the address template of `settings`. Without a
    // thread to be had there is no result, and the window loads the feed itself.
    StartupFeed(const Settings &settings, HttpClient &http);
    // Waits for the worker.
    ~StartupFeed();
    StartupFeed(const StartupFeed &) = delete;
    StartupFeed &operator=(const StartupFeed &) = delete;

    // Waits for the worker's result. When it fetched `url` with `urlFormat`, does what LoadRSS
    // would have done with that answer (fills `items`, or raises its error and leaves them) and
    // returns true. False, with `items` untouched, when the settings name another address by now,
    // there was no worker, or the result was taken before: the caller then loads the feed itself.
    bool take(const QString &url, const QString &urlFormat, RSSItems &items);

private:
    void run(HttpClient &http);

    QString url_;
    QString urlFormat_;
    RSSItems items_;
    bool parsed_ = false;
    std::exception_ptr error_;
    bool taken_ = false;
    std::thread worker_;
};

} // namespace morvane

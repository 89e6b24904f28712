#pragma once

#include "feed/rss_item.h"

#include <QString>
#include <QStringList>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace morvane {

class HttpClient;
class SharedRegion;
struct SettingsLocation;

// The feed of the start, fetched, decoded and parsed from the moment the settings file is known,
// while the UI thread builds the windows. The first ReloadRSS takes the result instead of loading
// the feed itself, so the order the user sees stays the same.
//
// The work runs in a helper process forked before any thread exists: loading libcurl and
// faulting in the feed's buffers there does not hold up Qt's own start on the loader's and the
// address space's locks. The helper sends back the records and its cookie store
// (see FeedMessage) in a memory file; a worker thread here reads them, and the texts stay where
// they are (see SharedRegion). Should no helper be had, or should it die before its message is
// whole, the worker does the work itself. The worker touches nothing but its own members and the
// HTTP client, which nothing else uses before the result is taken.
class StartupFeed
{
public:
    // Reads the feed address and the address template from the settings file and starts.
    // Call it before starting any thread: the helper is a fork of this process.
    StartupFeed(const SettingsLocation &where, HttpClient &http);
    // Waits for the worker.
    ~StartupFeed();
    StartupFeed(const StartupFeed &) = delete;
    StartupFeed &operator=(const StartupFeed &) = delete;

    // Waits for the worker's result. When it fetched `url` with `urlFormat`, does what LoadRSS
    // would have done with that answer (fills `items`, or raises its error and leaves them) and
    // returns true. False, with `items` untouched, when the settings name another address by now or
    // the result was taken before: the caller then loads the feed itself.
    bool take(const QString &url, const QString &urlFormat, RSSItems &items);

    // Whether a helper process was started for the work.
    bool inHelper() const { return helper_ > 0; }

    // The records a helper sent keep their texts in its memory file, without a copy. Call this
    // once the records of the start are gone, at a later load: it gives the memory back when no
    // text uses it any more. True when nothing is held (any more).
    bool releaseUnusedTexts();

private:
    bool startHelper(HttpClient &http);
    [[noreturn]] void runHelper(HttpClient &http, int store, int out);
    void produce(HttpClient &http, bool helped);
    bool receive(HttpClient &http);
    void run(HttpClient &http);

    QString url_;
    QString urlFormat_;
    RSSItems items_;
    std::unique_ptr<SharedRegion> texts_; // the helper's message, which items_'s texts lie in
    bool parsed_ = false;
    std::exception_ptr error_;
    bool taken_ = false;
    std::mutex mutex_;
    std::condition_variable readyChanged_;
    bool ready_ = false; // the result is in; the worker may still be reaping the helper
    int helper_ = -1;    // the helper's process id
    int uiCpu_ = -1;     // where the window's thread started
    int workerThread_ = -1;
    int pipe_ = -1;  // it says here how large its message is
    int store_ = -1; // a memory file that holds the message
    std::thread worker_;
};

} // namespace morvane

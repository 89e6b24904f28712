#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>

namespace morvane {

// The program's one HTTP client. Every request speaks HTTP/1.0 with fixed Accept and User-Agent
// headers, shares one in-memory cookie store for the run, follows no redirect, uses no proxy and
// takes only http and https addresses. A status outside 2xx is a failure naming the status.
// Failures raise morvane::Error with a message for the user.
class HttpClient
{
public:
    struct Options
    {
        long connectTimeoutSeconds = 15;
        long stallSeconds = 30;                      // no byte for this long ends a request
        std::int64_t maxBodyBytes = 32 * 1024 * 1024; // cap of Get; transfers have none
    };

    enum class Outcome { Ok, Aborted, Failed };
    struct TransferResult
    {
        Outcome outcome = Outcome::Failed;
        QString message; // why it failed, for Failed
    };
    // Called with the bytes so far and the total (0 while none is known); false aborts.
    using ProgressFn = std::function<bool(std::uint64_t received, std::uint64_t total)>;
    // Takes each piece of the body; false reports a write failure and ends the transfer.
    using SinkFn = std::function<bool(const char *data, std::size_t size)>;

    HttpClient();
    explicit HttpClient(Options options);
    ~HttpClient();
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    QByteArray Get(const QString &url);
    void Head(const QString &url);

    // A transfer that keeps calling `progress` while it waits, at least every `pumpIntervalMs`
    // even when no byte arrives, so the caller can keep its window alive and cancel.
    TransferResult Transfer(const QString &url, const SinkFn &sink, const ProgressFn &progress,
                            int pumpIntervalMs = 20);

    const Options &options() const { return options_; }

private:
    struct Shared;
    Options options_;
    Shared *shared_;
};

} // namespace morvane

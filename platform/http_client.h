#pragma once

#include "platform/error.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>

namespace morvane {

// The server's own answer with a status outside 2xx: its message is the status line.
class HttpStatusError : public Error
{
public:
    HttpStatusError(const QString &statusLine, long status) : Error(statusLine), status_(status) {}
    long status() const noexcept { return status_; }

private:
    long status_;
};

// What the head of a transfer's answer says about its body.
struct HttpResponseHead
{
    long status = 0;
    std::int64_t contentLength = -1; // -1: not given
    QByteArray etag;                 // as sent, quotes and all
    QByteArray lastModified;
    // From "Content-Range: bytes first-last/total"; -1 where absent or unreadable.
    std::int64_t rangeFirst = -1;
    std::int64_t rangeTotal = -1;
};
// Reads one header line of an answer ("Name: value", its line end included or not) into the
// fields of `head` it names; any other line leaves `head` as it was. What the server says is
// only kept when it holds together.
void ReadResponseHeader(QByteArrayView line, HttpResponseHead &head);

// Asks for the body from byte `from` on, provided it still matches `ifRange` (an ETag or a
// Last-Modified date). Nothing is asked while `from` is 0 or `ifRange` is unusable.
struct HttpRange
{
    std::uint64_t from = 0;
    QByteArray ifRange;

    // Whether `validator` can go into the If-Range line as it stands: short, printable ASCII,
    // nothing that could end or bend the line.
    static bool usable(QByteArrayView validator);
};

// The program's one HTTP client. Every request speaks HTTP/1.0 with fixed Accept and User-Agent
// headers, shares one in-memory cookie store for the run, follows no redirect, uses no proxy and
// takes only http and https addresses. A status outside 2xx is a failure naming the status.
// Failures raise morvane::Error with a message for the user (HttpStatusError for a status).
class HttpClient
{
public:
    struct Options
    {
        long connectTimeoutSeconds = 15;
        // Transfers end when no byte came for this long, and by nothing else: they keep the
        // window alive and can be cancelled.
        long stallSeconds = 30;
        // Get and Head block the window, so they end once the answer stops coming: when fewer
        // than `slowBytes` arrived in the last `slowSeconds` (CURLOPT_LOW_SPEED_LIMIT/TIME), which
        // also ends a head not complete by then. Longer than 20 s a still window looks like a
        // hung program; an answer that keeps coming is never cut, however long it takes.
        long slowSeconds = 20;
        long slowBytes = 1024;
        std::int64_t maxBodyBytes = 32 * 1024 * 1024; // cap of Get; transfers have none
    };

    using ResponseHead = HttpResponseHead;
    using Range = HttpRange;

    enum class Outcome { Ok, Aborted, Failed, Refused };
    struct TransferResult
    {
        Outcome outcome = Outcome::Failed;
        QString message;   // why it failed, for Failed
        ResponseHead head; // status 0 when no answer came
    };
    // Called with the bytes so far and the total (0 while none is known); false aborts.
    using ProgressFn = std::function<bool(std::uint64_t received, std::uint64_t total)>;
    // Takes each piece of the body; false reports a write failure and ends the transfer.
    using SinkFn = std::function<bool(const char *data, std::size_t size)>;
    // Sees the head of the answer before any of its body; false ends the transfer as Refused.
    using HeadFn = std::function<bool(const ResponseHead &head)>;

    HttpClient();
    explicit HttpClient(Options options);
    ~HttpClient();
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    QByteArray Get(const QString &url);
    // Get for a body taken piece by piece as it arrives, so it is never held whole: `sink` sees
    // only the body of a 2xx answer (at most maxBodyBytes of it), `onLength` first the length
    // the head announces (-1: none). The same limits and failures as Get; a false from the sink
    // ends the request as failed.
    using LengthFn = std::function<void(std::int64_t length)>;
    void Get(const QString &url, const SinkFn &sink, const LengthFn &onLength = {});
    void Head(const QString &url);

    // A transfer that keeps calling `progress` while it waits, at least every `pumpIntervalMs`
    // even when no byte arrives, so the caller can keep its window alive and cancel. While the
    // bytes pour in, it calls `progress` again once the sink has taken pieces for half that long.
    // `progress` counts the bytes of this answer, not those of an earlier one.
    TransferResult Transfer(const QString &url, const SinkFn &sink, const ProgressFn &progress,
                            int pumpIntervalMs = 20, const Range &range = {},
                            const HeadFn &onHead = {});

    const Options &options() const { return options_; }

private:
    struct Shared;
    Options options_;
    Shared *shared_;
};

} // namespace morvane

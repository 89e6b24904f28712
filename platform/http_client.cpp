#include "platform/http_client.h"

#include "platform/curl_library.h"
#include "platform/error.h"
#include "platform/http_address.h"
#include "platform/http_failure.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace morvane {

namespace {

QString fromCurl(const char *text)
{
    return QString::fromUtf8(text);
}

// http and https only: anything else must not reach curl at all. Returns the address in the
// percent-encoded form curl needs: a template may put spaces (#M#, #D#) or Hangul into a path.
QByteArray checkedUrl(const QString &url)
{
    QByteArray encoded = EncodedHttpAddress(url);
    if (encoded.isEmpty())
        throw Error(QStringLiteral("지원하지 않는 주소입니다 (http, https만 가능): %1").arg(url));
    return encoded;
}

struct EasyDeleter
{
    void operator()(CURL *h) const { curl_easy_cleanup(h); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;

struct Response
{
    QByteArray statusLine;
    QByteArray body;
    std::int64_t maxBody = -1;
    bool tooLarge = false;
    const HttpClient::SinkFn *sink = nullptr;
    const HttpClient::LengthFn *onLength = nullptr;
    std::int64_t received = 0; // of the body, by the sink
    // A transfer's pieces are taken until this moment, then it pauses so the caller's progress
    // runs: one call of curl can read and hand over many pieces in a row.
    std::chrono::steady_clock::time_point takeUntil = std::chrono::steady_clock::time_point::max();
    bool paused = false;
    bool sinkFailed = false;
    CURL *handle = nullptr;
    bool statusChecked = false;
    bool badStatus = false;
    HttpClient::ResponseHead head;
    const HttpClient::HeadFn *onHead = nullptr;
    bool refused = false;
    bool headEnded = false;
};

// Whole-text decimal, no sign; -1 for anything else.
std::int64_t decimal(QByteArrayView text)
{
    if (text.isEmpty() || text.size() > 18)
        return -1;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// "bytes first-last/total"; a range that does not hold together counts as none.
void readContentRange(QByteArrayView value, HttpClient::ResponseHead &head)
{
    if (!value.startsWith("bytes "))
        return;
    value = value.sliced(6).trimmed();
    const qsizetype dash = value.indexOf('-');
    const qsizetype slash = value.indexOf('/');
    if (dash < 0 || slash < dash)
        return;
    const std::int64_t first = decimal(value.first(dash));
    const std::int64_t last = decimal(value.sliced(dash + 1, slash - dash - 1));
    const std::int64_t total = decimal(value.sliced(slash + 1));
    if (first < 0 || last < first || total <= last)
        return;
    head.rangeFirst = first;
    head.rangeTotal = total;
}

} // namespace

void ReadResponseHeader(QByteArrayView line, HttpResponseHead &head)
{
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0)
        return;
    const QByteArrayView name = line.first(colon).trimmed();
    const QByteArrayView value = line.sliced(colon + 1).trimmed();
    if (name.compare("ETag", Qt::CaseInsensitive) == 0)
        head.etag = value.toByteArray();
    else if (name.compare("Last-Modified", Qt::CaseInsensitive) == 0)
        head.lastModified = value.toByteArray();
    else if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
        head.contentLength = decimal(value);
    else if (name.compare("Content-Range", Qt::CaseInsensitive) == 0)
        readContentRange(value, head);
}

namespace {

size_t onHeader(char *data, size_t size, size_t count, void *user)
{
    auto *r = static_cast<Response *>(user);
    const size_t n = size * count;
    QByteArrayView line(data, static_cast<qsizetype>(n));
    if (line.startsWith("HTTP/")) {
        r->statusLine = line.trimmed().toByteArray();
        r->head = {};
        r->headEnded = false;
        return n;
    }
    if (!line.trimmed().isEmpty()) {
        ReadResponseHeader(line, r->head);
        return n;
    }
    // The blank line ends the head.
    r->headEnded = true;
    curl_easy_getinfo(r->handle, CURLINFO_RESPONSE_CODE, &r->head.status);
    // A body of announced length is received into one buffer rather than one that grows and is
    // copied on the way; never beyond the cap, since the length is only the server's word.
    if (!r->sink && r->maxBody > 0 && r->head.contentLength > 0)
        r->body.reserve(static_cast<qsizetype>(std::min(r->head.contentLength, r->maxBody)));
    if (r->onLength && r->head.status >= 200 && r->head.status <= 299)
        (*r->onLength)(r->head.contentLength);
    if (r->onHead && r->head.status >= 200 && !(*r->onHead)(r->head)) {
        r->refused = true;
        return 0;
    }
    return n;
}

size_t onBody(char *data, size_t size, size_t count, void *user)
{
    auto *r = static_cast<Response *>(user);
    const size_t n = size * count;
    if (r->sink) {
        // An error page must never land in the file.
        if (!r->statusChecked) {
            long status = 0;
            curl_easy_getinfo(r->handle, CURLINFO_RESPONSE_CODE, &status);
            r->statusChecked = true;
            r->badStatus = status < 200 || status > 299;
        }
        if (r->badStatus)
            return CURL_WRITEFUNC_ERROR;
        if (std::chrono::steady_clock::now() >= r->takeUntil) {
            r->paused = true; // curl keeps this piece and hands it over again after the pause
            return CURL_WRITEFUNC_PAUSE;
        }
        if (r->maxBody >= 0 && r->received + static_cast<std::int64_t>(n) > r->maxBody) {
            r->tooLarge = true;
            return CURL_WRITEFUNC_ERROR;
        }
        r->received += static_cast<std::int64_t>(n);
        if (!(*r->sink)(data, n)) {
            r->sinkFailed = true;
            return CURL_WRITEFUNC_ERROR;
        }
        return n;
    }
    if (r->maxBody >= 0 && r->body.size() + static_cast<std::int64_t>(n) > r->maxBody) {
        r->tooLarge = true;
        return CURL_WRITEFUNC_ERROR;
    }
    r->body.append(data, static_cast<qsizetype>(n));
    return n;
}

QString statusText(const Response &r, long code)
{
    // "HTTP/1.1 404 Not Found" names the status the way the server said it.
    if (!r.statusLine.isEmpty())
        return QString::fromLatin1(r.statusLine);
    return QStringLiteral("HTTP %1").arg(code);
}

} // namespace

// The cookie store of the run, made with the first request (which loads libcurl). Requests may
// come from more than one thread (the start-up feed is fetched on a worker), so the store is
// locked around each use.
struct HttpClient::Shared
{
    std::once_flag made;
    CURLSH *share = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

    CURLSH *get()
    {
        std::call_once(made, [this] {
            LoadCurl();
            share = curl_share_init();
            if (!share)
                throw Error(QStringLiteral("HTTP 요청을 준비하지 못했습니다."));
            curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Shared::lock);
            curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Shared::unlock);
            curl_share_setopt(share, CURLSHOPT_USERDATA, this);
            curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        });
        return share;
    }
    ~Shared()
    {
        if (share)
            curl_share_cleanup(share);
    }

    static void lock(CURL *, curl_lock_data data, curl_lock_access, void *self)
    {
        static_cast<Shared *>(self)->locks[static_cast<std::size_t>(data)].lock();
    }
    static void unlock(CURL *, curl_lock_data data, void *self)
    {
        static_cast<Shared *>(self)->locks[static_cast<std::size_t>(data)].unlock();
    }
};

bool HttpRange::usable(QByteArrayView validator)
{
    if (validator.isEmpty() || validator.size() > 512)
        return false;
    for (const char c : validator) {
        if (c < 0x20 || c > 0x7e)
            return false;
    }
    return true;
}

HttpClient::HttpClient() : HttpClient(Options{}) {}

HttpClient::HttpClient(Options options) : options_(options), shared_(new Shared) {}

HttpClient::~HttpClient()
{
    delete shared_;
}

namespace {

Easy makeEasy(CURLSH *share, const HttpClient::Options &o, const QByteArray &url, Response &r,
              curl_slist *headers, char *errbuf)
{
    Easy h(curl_easy_init());
    if (!h)
        throw Error(QStringLiteral("HTTP 요청을 준비하지 못했습니다."));
    CURL *c = h.get();
    r.handle = c;
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(c, CURLOPT_USERAGENT, "Mozilla/3.0 (compatible; Indy Library)");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(c, CURLOPT_SHARE, share);
    curl_easy_setopt(c, CURLOPT_COOKIEFILE, ""); // cookie engine on, in memory only
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, o.connectTimeoutSeconds);
    // The transfers' stall limit; Get and Head replace it with their own (endWhenSlow).
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, o.stallSeconds);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &r);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &r);
    return h;
}

struct Headers
{
    curl_slist *list = nullptr;
    Headers() { list = curl_slist_append(nullptr, "Accept: text/html, */*"); }
    ~Headers() { curl_slist_free_all(list); }
    void add(const QByteArray &line) { list = curl_slist_append(list, line.constData()); }
};

QString failureText(CURL *c, CURLcode code, const char *errbuf, const Response &r,
                    const HttpClient::Options &o, bool blocking)
{
    HttpFailure f;
    f.code = code;
    f.detail = errbuf[0] ? fromCurl(errbuf) : fromCurl(curl_easy_strerror(code));
    curl_off_t connectTime = 0;
    curl_easy_getinfo(c, CURLINFO_CONNECT_TIME_T, &connectTime);
    long osErrno = 0;
    curl_easy_getinfo(c, CURLINFO_OS_ERRNO, &osErrno);
    f.connected = connectTime > 0;
    f.headEnded = r.headEnded;
    f.osErrno = static_cast<int>(osErrno);
    f.connectTimeoutSeconds = o.connectTimeoutSeconds;
    f.stallSeconds = o.stallSeconds;
    if (blocking) {
        f.slowSeconds = o.slowSeconds;
        f.slowBytes = o.slowBytes;
    }
    return HttpFailureText(f);
}

// Turns a finished request into success or the error the user sees.
void checkResult(CURL *c, CURLcode code, const char *errbuf, const Response &r,
                 const HttpClient::Options &o, bool blocking)
{
    // The status first: a large error page is still that error.
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (status != 0 && (status < 200 || status > 299))
        throw HttpStatusError(statusText(r, status), status);
    if (r.tooLarge) {
        const std::int64_t cap = o.maxBodyBytes;
        throw Error(cap >= (1 << 20)
                        ? QStringLiteral("응답이 너무 큽니다 (최대 %1 MB).").arg(cap >> 20)
                        : QStringLiteral("응답이 너무 큽니다 (최대 %1바이트).").arg(cap));
    }
    if (code != CURLE_OK)
        throw Error(failureText(c, code, errbuf, r, o, blocking));
}

// Get and Head block the window: they end when the answer stops coming, never while it comes.
// curl counts only the body towards the speed, so a head still incomplete after the time ends
// the request too. The rate is rounded up: fewer than slowBytes in slowSeconds is always below.
void endWhenSlow(CURL *c, const HttpClient::Options &o)
{
    const long seconds = std::max(1L, o.slowSeconds);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT,
                     std::max(1L, (o.slowBytes + seconds - 1) / seconds));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, seconds);
}

} // namespace

QByteArray HttpClient::Get(const QString &url)
{
    const QByteArray address = checkedUrl(url);
    CURLSH *const share = shared_->get();
    Response r;
    r.maxBody = options_.maxBodyBytes;
    Headers headers;
    char errbuf[CURL_ERROR_SIZE] = {};
    Easy h = makeEasy(share, options_, address, r, headers.list, errbuf);
    endWhenSlow(h.get(), options_);
    curl_easy_setopt(h.get(), CURLOPT_BUFFERSIZE, 128L * 1024); // a large feed in fewer calls
    const CURLcode code = curl_easy_perform(h.get());
    checkResult(h.get(), code, errbuf, r, options_, true);
    return std::move(r.body);
}

void HttpClient::Get(const QString &url, const SinkFn &sink, const LengthFn &onLength)
{
    const QByteArray address = checkedUrl(url);
    CURLSH *const share = shared_->get();
    Response r;
    r.maxBody = options_.maxBodyBytes;
    r.sink = &sink;
    if (onLength)
        r.onLength = &onLength;
    Headers headers;
    char errbuf[CURL_ERROR_SIZE] = {};
    Easy h = makeEasy(share, options_, address, r, headers.list, errbuf);
    endWhenSlow(h.get(), options_);
    curl_easy_setopt(h.get(), CURLOPT_BUFFERSIZE, 128L * 1024); // a large feed in fewer calls
    const CURLcode code = curl_easy_perform(h.get());
    checkResult(h.get(), code, errbuf, r, options_, true);
}

void HttpClient::Head(const QString &url)
{
    const QByteArray address = checkedUrl(url);
    CURLSH *const share = shared_->get();
    Response r;
    Headers headers;
    char errbuf[CURL_ERROR_SIZE] = {};
    Easy h = makeEasy(share, options_, address, r, headers.list, errbuf);
    curl_easy_setopt(h.get(), CURLOPT_NOBODY, 1L);
    endWhenSlow(h.get(), options_);
    const CURLcode code = curl_easy_perform(h.get());
    checkResult(h.get(), code, errbuf, r, options_, true);
}

HttpClient::TransferResult HttpClient::Transfer(const QString &url, const SinkFn &sink,
                                                const ProgressFn &progress, int pumpIntervalMs,
                                                const Range &range, const HeadFn &onHead)
{
    TransferResult result;
    QByteArray address;
    CURLSH *share = nullptr;
    try {
        address = checkedUrl(url);
        share = shared_->get();
    } catch (const Error &e) {
        result.message = e.message();
        return result;
    }
    Response r;
    r.sink = &sink;
    if (onHead)
        r.onHead = &onHead;
    Headers headers;
    if (range.from > 0 && HttpRange::usable(range.ifRange)) {
        headers.add("Range: bytes=" + QByteArray::number(quint64(range.from)) + '-');
        headers.add("If-Range: " + range.ifRange);
    }
    char errbuf[CURL_ERROR_SIZE] = {};
    Easy h = makeEasy(share, options_, address, r, headers.list, errbuf);
    CURL *c = h.get();
    // Large reads: a file of hundreds of megabytes then takes a few thousand calls, not tens of
    // thousands.
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 128L * 1024);

    // The multi interface lets us wake up on a clock, so a silent server cannot hold the
    // window still and a cancel is seen within one interval.
    CURLM *multi = curl_multi_init();
    curl_multi_add_handle(multi, c);
    bool aborted = false;
    CURLcode done = CURLE_OK;
    bool finished = false;
    // Writing the pieces of one call must not hold the caller longer than about one frame.
    const auto budget = std::chrono::milliseconds(std::max(1, pumpIntervalMs / 2));
    r.takeUntil = std::chrono::steady_clock::now() + budget;
    while (!finished) {
        int running = 0;
        CURLMcode mc = curl_multi_perform(multi, &running);
        if (mc != CURLM_OK) {
            done = CURLE_FAILED_INIT;
            break;
        }
        int queued = 0;
        while (CURLMsg *msg = curl_multi_info_read(multi, &queued)) {
            if (msg->msg == CURLMSG_DONE) {
                done = msg->data.result;
                finished = true;
            }
        }
        if (finished)
            break;
        // Counts only of an answer that will become the file: an error page's length is no
        // total, and before the head ends nothing is known.
        curl_off_t now = 0, total = 0;
        if (r.headEnded && r.head.status >= 200 && r.head.status <= 299) {
            curl_easy_getinfo(c, CURLINFO_SIZE_DOWNLOAD_T, &now);
            curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
        }
        if (!progress(static_cast<std::uint64_t>(now),
                      total > 0 ? static_cast<std::uint64_t>(total) : 0)) {
            aborted = true;
            break;
        }
        r.takeUntil = std::chrono::steady_clock::now() + budget;
        if (r.paused) {
            // The kept piece is handed over within this call; the socket is read again at once.
            r.paused = false;
            curl_easy_pause(c, CURLPAUSE_CONT);
            continue;
        }
        curl_multi_poll(multi, nullptr, 0, pumpIntervalMs, nullptr);
    }
    curl_multi_remove_handle(multi, c);
    curl_multi_cleanup(multi);
    result.head = r.head;

    if (r.refused) {
        result.outcome = Outcome::Refused;
        return result;
    }
    if (aborted) {
        result.outcome = Outcome::Aborted;
        return result;
    }
    if (r.sinkFailed) {
        result.message = QStringLiteral("파일을 쓰지 못했습니다.");
        return result;
    }
    try {
        checkResult(c, done, errbuf, r, options_, false);
        // A body shorter than its announced length is a broken transfer, not a file.
        curl_off_t got = 0, expected = 0;
        curl_easy_getinfo(c, CURLINFO_SIZE_DOWNLOAD_T, &got);
        curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
        if (expected > 0 && got != expected)
            throw Error(
                QStringLiteral("전송이 중간에 끊겼습니다 (%1/%2 바이트).").arg(got).arg(expected));
        // The last piece may have come with the end: the caller sees the whole count once. The
        // transfer is over, so this call cannot abort it.
        progress(static_cast<std::uint64_t>(got),
                 expected > 0 ? static_cast<std::uint64_t>(expected) : 0);
        result.outcome = Outcome::Ok;
    } catch (const Error &e) {
        result.message = e.message();
    }
    return result;
}

} // namespace morvane

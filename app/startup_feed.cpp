#include "app/startup_feed.h"

#include "app/cpu_placement.h"
#include "app/feed_message.h"
#include "app/shared_region.h"
#include "platform/startup_marks.h"
#include "feed/feed_loader.h"
#include "platform/curl_library.h"
#include "platform/error.h"
#include "platform/fresh_memory.h"
#include "platform/http_client.h"
#include "platform/text_codec.h"
#include "settings/settings.h"
#include "settings/settings_location.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <limits>
#include <malloc.h>
#include <optional>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace morvane {

StartupFeed::StartupFeed(const SettingsLocation &where, HttpClient &http)
{
    Settings settings = DefaultSettings(where.defaultSavePath);
    LoadSettings(settings, where.iniPath, where.defaultSavePath);
    url_ = settings.rssUrl;
    urlFormat_ = settings.urlFormat;
    const bool helped = startHelper(http);
    uiCpu_ = CurrentCpu();
    try {
        worker_ = std::thread([this, &http, helped] {
            KeepOffCpu(uiCpu_);
            {
                const std::lock_guard lock(mutex_);
                workerThread_ = CurrentThreadId();
            }
            produce(http, helped);
        });
    } catch (const std::system_error &) {
        produce(http, helped); // no thread to be had: done here, before Qt starts
    }
}

void StartupFeed::produce(HttpClient &http, bool helped)
{
    if (!helped || !receive(http))
        run(http);
    {
        const std::lock_guard lock(mutex_);
        ready_ = true;
    }
    readyChanged_.notify_all();
    if (helped) {
        // Only after the result is out: the memory file's pages are freed as it closes, and all
        // the helper had as it is reaped, which the window need not wait for.
        ::close(store_);
        store_ = -1;
        int status = 0;
        while (waitpid(helper_, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

StartupFeed::~StartupFeed()
{
    if (worker_.joinable())
        worker_.join();
}

bool StartupFeed::releaseUnusedTexts()
{
    if (!taken_ || !texts_)
        return !texts_;
    if (!texts_->releaseIfUnused())
        return false;
    texts_.reset();
    return true;
}

bool StartupFeed::startHelper(HttpClient &http)
{
    // The message goes into a memory file both processes map, and this one keeps its mapping for
    // the records' texts (see SharedRegion). The pipe carries the message's size once it is
    // whole; over a pipe, a long feed would cost a fresh page at every turn. A pipe closed before
    // the number means the helper died.
    const int store = memfd_create("morvane-startup-feed", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (store < 0)
        return false;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        ::close(store);
        return false;
    }
    const pid_t parent = getpid();
    const int uiCpu = CurrentCpu();
    const pid_t pid = fork();
    if (pid == 0) {
        KeepOffCpu(uiCpu);
        ::close(fds[0]);
        // Ends with this program, even when it is killed.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(1);
        runHelper(http, store, fds[1]);
    }
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        ::close(store);
        return false;
    }
    helper_ = pid;
    pipe_ = fds[0];
    store_ = store;
    return true;
}

namespace {

bool sendNumber(int fd, std::uint64_t number)
{
    return ::write(fd, &number, sizeof number) == sizeof number;
}

// The helper's side of the memory file. The feed is decoded straight into it, at the place its
// texts keep in the message, and parsed there; the rest of the message is written after it.
class MessageStore
{
public:
    explicit MessageStore(int fd) : fd_(fd) {}
    ~MessageStore()
    {
        if (maker_.joinable())
            maker_.join();
        unmap();
    }

    // Where the text decoded from `bodyBytes` goes: room for its worst case, in the file but not
    // yet in memory, with addresses to spare for the rest of the message. The pages the text
    // most likely takes are made on a thread of their own meanwhile. Null when none can be had.
    char *textRoom(qsizetype bodyBytes)
    {
        constexpr std::size_t kRest = 256u << 20; // the rows and the few other texts
        const auto text = static_cast<std::size_t>(Cp949ToAnsiTextBound(bodyBytes));
        if (!map(FeedMessageWriter::kPlacedAt + text, FeedMessageWriter::kPlacedAt + text + kRest))
            return nullptr;
        const std::size_t likely = std::min(
            size_, FeedMessageWriter::kPlacedAt + static_cast<std::size_t>(bodyBytes) * 3 / 2);
        try {
            maker_ = std::thread([this, likely] { MakePagesReady(data_, likely); });
        } catch (const std::system_error &) {
            // Made by the conversion instead.
        }
        return static_cast<char *>(data_) + FeedMessageWriter::kPlacedAt;
    }

    // Writes the message in, around the text placed before; no size can change after.
    bool put(const FeedMessageWriter &message)
    {
        if (maker_.joinable())
            maker_.join();
        const auto size = static_cast<std::size_t>(std::max<std::uint64_t>(message.size(), 1));
        if (data_ && size <= mapped_) {
            // Also gives back the pages the text's worst case did not take.
            if (ftruncate(fd_, static_cast<off_t>(size)) != 0)
                return false;
        } else if (!map(size, size)) {
            return false;
        }
        message.copyTo(static_cast<char *>(data_));
        // The program checks the message once and then relies on it: nothing may change it
        // after, which needs this writable mapping gone first.
        unmap();
        return fcntl(fd_, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE) == 0;
    }

private:
    // The file made `size` long, and `addresses` of it mapped (past its end, for growing it).
    bool map(std::size_t size, std::size_t addresses)
    {
        unmap();
        if (ftruncate(fd_, static_cast<off_t>(size)) != 0)
            return false;
        void *data = mmap(nullptr, addresses, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
        if (data == MAP_FAILED)
            return false;
        data_ = data;
        size_ = size;
        mapped_ = addresses;
        return true;
    }
    void unmap()
    {
        if (data_)
            munmap(data_, mapped_);
        data_ = nullptr;
        size_ = mapped_ = 0;
    }

    int fd_;
    void *data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t mapped_ = 0;
    std::thread maker_;
};

// Pages for the parse, made while the body still comes in: the parser's nodes (nine of 96 bytes
// for an item of some 250) and the records take about four times the body's length (the text
// itself goes to the memory file, decoded as it comes), and on some machines a fresh page costs
// more than parsing what it holds. The block is freed at once; the helper's heap keeps it (see
// runHelper) and the parse takes its memory from there.
class HeapAhead
{
public:
    HeapAhead() = default;
    HeapAhead(const HeapAhead &) = delete;
    HeapAhead &operator=(const HeapAhead &) = delete;
    ~HeapAhead()
    {
        if (maker_.joinable())
            maker_.join();
    }

    void make(std::int64_t bodyBytes)
    {
        constexpr std::int64_t kWorthIt = 1 << 20;
        constexpr std::int64_t kMost = 30 << 20; // below the heap's mmap threshold
        if (bodyBytes < kWorthIt || maker_.joinable())
            return;
        const auto size = static_cast<std::size_t>(std::min(4 * bodyBytes, kMost));
        void *const block = std::malloc(size);
        if (!block)
            return;
        // Only the place is kept: the pages stay mapped in the heap, whoever is given them.
        const auto at = reinterpret_cast<std::uintptr_t>(block);
        std::free(block);
        try {
            maker_ =
                std::thread([at, size] { MakePagesReady(reinterpret_cast<void *>(at), size); });
        } catch (const std::system_error &) {
            // The parse makes its pages itself.
        }
    }

private:
    std::thread maker_;
};

// Loading libcurl is most of a short feed's work in the helper, and it comes while Qt starts in
// the program. On a thread a few steps below normal priority it gives way whenever the program's
// threads or the display server want the same processor; the request and the parse, which the
// window may come to wait for, keep their full share.
void LoadCurlAside()
{
    try {
        std::thread([] {
            setpriority(PRIO_PROCESS, static_cast<id_t>(CurrentThreadId()), 5);
            try {
                LoadCurl();
            } catch (...) {
                // The request meets the same failure and reports it.
            }
        }).join();
    } catch (const std::system_error &) {
        // Loaded by the request instead.
    }
}

} // namespace

void StartupFeed::runHelper(HttpClient &http, int store, int out)
{
    // A reader that is gone is a failed write, not a signal.
    signal(SIGPIPE, SIG_IGN);
    // Fresh memory is what a long feed costs most here; this process ends soon, so the memory
    // a step frees (the body, once decoded) stays in its heap for the next step to reuse, and
    // large blocks come from that heap too.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    MessageStore room(store);
    FeedMessage message;
    QByteArrayView placed; // the decoded text, in the memory file
    // A body of announced length is decoded into the memory file as it comes, so the feed is
    // never held undecoded and most of its decoding is done by the time the last piece is in.
    std::optional<Cp949TextStream> stream;
    char *streamedText = nullptr;
    bool streamOverrun = false;
    try {
        StartupMark("feed_helper_started");
        LoadCurlAside();
        StartupMark("curl_loaded");
        HeapAhead heap;
        QByteArray body;
        const std::int64_t cap = http.options().maxBodyBytes;
        http.Get(
            url_,
            [&](const HttpClient::ResponseHead &head) {
                heap.make(head.contentLength);
                if (stream || head.contentLength <= 0 || (cap >= 0 && head.contentLength > cap))
                    return true;
                streamedText = room.textRoom(static_cast<qsizetype>(head.contentLength));
                if (streamedText)
                    stream.emplace(streamedText, static_cast<qsizetype>(head.contentLength));
                else
                    body.reserve(static_cast<qsizetype>(head.contentLength));
                return true;
            },
            [&](const char *data, std::size_t size) {
                const QByteArrayView piece(data, static_cast<qsizetype>(size));
                if (!stream) {
                    body.append(piece);
                    return true;
                }
                streamOverrun = !stream->add(piece); // more than announced
                return !streamOverrun;
            });
        StartupMark("feed_received");
        // Decoded into the memory file, the text is the records' texts where the program reads
        // them: no buffer of its own, no copy.
        char *text = streamedText;
        qsizetype size = 0;
        if (stream) {
            size = stream->finish();
        } else if ((text = room.textRoom(body.size()))) {
            size = Cp949ToAnsiTextInto(body, text);
            body = QByteArray(); // its memory is the parse's
        }
        StartupMark("feed_decoded");
        if (text) {
            if (ParseFeedTextInPlace(text, size, urlFormat_, message.items)) {
                message.kind = FeedMessage::Kind::Parsed;
                placed = QByteArrayView(text, size + 1);
            }
        } else if (ParseFeed(std::move(body), urlFormat_, message.items)) {
            message.kind = FeedMessage::Kind::Parsed;
        }
        StartupMark("feed_parsed");
    } catch (const Error &e) {
        if (streamOverrun)
            _exit(1); // not the answer's fault: the program asks again itself
        message.kind = FeedMessage::Kind::Failed;
        message.error = e.message();
    } catch (...) {
        _exit(1); // the program then does the work itself and meets what happened here
    }
    message.cookies = http.Cookies();
    const FeedMessageWriter writer(message, placed);
    const bool sent = writer.valid() && room.put(writer) && sendNumber(out, writer.size());
    // Nothing of the program's state is this process's to clean up: no destructors, no exit
    // handlers.
    _exit(sent ? 0 : 1);
}

bool StartupFeed::receive(HttpClient &http)
{
    // The helper's request ends within its overall limit; a helper silent far beyond that is
    // stuck, and the work is done here instead.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::seconds(http.options().requestLimitSeconds + 30);
    const bool whole = [this, deadline, &http] {
        std::uint64_t size = 0;
        if (!ReadWithin(pipe_, reinterpret_cast<char *>(&size), sizeof size, deadline))
            return false;
        // Sealed, the file can neither shrink under the mapping nor change once read.
        struct stat file{};
        constexpr int kSealed = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;
        if ((fcntl(store_, F_GET_SEALS) & kSealed) != kSealed || fstat(store_, &file) != 0 ||
            size == 0 || size > static_cast<std::uint64_t>(file.st_size) ||
            size > std::numeric_limits<std::size_t>::max())
            return false;
        auto region = SharedRegion::Map(store_, static_cast<std::size_t>(size));
        if (!region)
            return false;
        FeedMessage message;
        if (!ReadFeedMessage(*region, message))
            return false;
        texts_ = std::move(region);
        http.AddCookies(message.cookies);
        switch (message.kind) {
        case FeedMessage::Kind::Parsed:
            parsed_ = true;
            items_ = std::move(message.items);
            break;
        case FeedMessage::Kind::Empty:
            break;
        case FeedMessage::Kind::Failed:
            error_ = std::make_exception_ptr(Error(message.error));
            break;
        }
        StartupMark("feed_message_read");
        return true;
    }();
    ::close(pipe_);
    pipe_ = -1;
    if (!whole)
        kill(helper_, SIGKILL); // should it still live
    return whole;
}

void StartupFeed::run(HttpClient &http)
{
    try {
        StartupMark("feed_worker_started");
        QByteArray body = http.Get(url_); // loads libcurl on the way
        StartupMark("feed_received");
        RSSItems items;
        parsed_ = ParseFeed(std::move(body), urlFormat_, items);
        if (parsed_)
            items_ = std::move(items);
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
    {
        std::unique_lock lock(mutex_);
        if (!ready_) {
            // The window's thread waits from now on: its processor is the helper's and the
            // worker's too. Under the lock, the helper is not reaped yet.
            if (helper_ > 0)
                AllowCpu(helper_, uiCpu_);
            AllowCpu(workerThread_, uiCpu_);
        }
        readyChanged_.wait(lock, [this] { return ready_; });
    }
    StartupMark("feed_taken");
    if (url != url_ || urlFormat != urlFormat_) {
        items_ = {};
        return false;
    }
    if (error_)
        std::rethrow_exception(error_);
    if (parsed_)
        items = std::move(items_);
    return true;
}

} // namespace morvane

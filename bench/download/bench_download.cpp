// Download speed, responsiveness and memory of the download job, against the curl command line
// fetching the same file from the same loopback server in the same run, followed by an fsync of
// its file (the download job makes its file durable before renaming it; a fair race does the same).
//
// Each figure is taken to tmpfs (/dev/shm) and to a real disk: $MORVANE_BENCH_DIR, else the
// system's temporary folder. The longest pump gap runs from the first pump to the outcome report,
// so the file's final flush and rename are inside it.

#include "download/download_window.h"
#include "platform/http_client.h"
#include "session/download_job.h"
#include "tests/support/scripted_prompts.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kMiB = 1u << 20;
constexpr std::size_t kPiece = 256u << 10;

// The server hands out a repeating block: no file to store, the same bytes for both clients.
class BenchServer
{
public:
    BenchServer() : block_(kPiece, '\0')
    {
        for (std::size_t i = 0; i < block_.size(); ++i)
            block_[i] = static_cast<char>(i * 2654435761u >> 24);
        http_.Get(R"(/file/(\d+))", [this](const httplib::Request &req, httplib::Response &res) {
            const std::size_t size = std::stoull(req.matches[1]) * kMiB;
            res.set_content_provider(
                size, "audio/mpeg",
                [this](std::size_t offset, std::size_t length, httplib::DataSink &sink) {
                    const std::size_t at = offset % kPiece;
                    const std::size_t n = std::min(length, kPiece - at);
                    return sink.write(block_.data() + at, n);
                });
        });
        http_.Get("/stall", [this](const httplib::Request &, httplib::Response &res) {
            res.set_content_provider(
                100 * kMiB, "audio/mpeg",
                [this](std::size_t offset, std::size_t, httplib::DataSink &sink) {
                    if (offset == 0)
                        return sink.write(block_.data(), 4096);
                    std::unique_lock<std::mutex> lock(mutex_);
                    cv_.wait_for(lock, std::chrono::seconds(10), [this] { return released_; });
                    return false;
                });
        });
        http_.set_write_timeout(10, 0);
        port_ = http_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { http_.listen_after_bind(); });
        for (int i = 0; i < 500 && !http_.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ~BenchServer()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            released_ = true;
        }
        cv_.notify_all();
        http_.stop();
        thread_.join();
    }
    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
    }

private:
    std::string block_;
    httplib::Server http_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool released_ = false;
};

BenchServer &server()
{
    static BenchServer s;
    return s;
}

// 0: tmpfs, 1: a real disk.
QString benchDir(std::int64_t disk)
{
    if (disk == 0)
        return QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm")
                                                         : QDir::tempPath();
    const QString chosen = qEnvironmentVariable("MORVANE_BENCH_DIR");
    return chosen.isEmpty() ? QDir::tempPath() : chosen;
}

const char *diskName(std::int64_t disk)
{
    return disk == 0 ? "tmpfs" : "disk";
}

long procStatusKb(const char *key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0)
            return std::stol(line.substr(prefix.size()));
    return -1;
}

// Restarts the peak-memory mark, so VmHWM afterwards is the peak of what follows.
void resetPeakMemory()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Timing prompts: the cancel question answers Yes, and the outcome message marks the end.
class TimedPrompts : public morvane::test::ScriptedPrompts
{
public:
    Clock::time_point confirmedAt, reportedAt, askedAt;
    Answer confirm(QWidget *parent, const QString &text, Icon icon) override
    {
        const Answer a = ScriptedPrompts::confirm(parent, text, icon);
        confirmedAt = Clock::now();
        return a;
    }
    Answer question(const QString &text, const QString &caption, Icon icon, bool noOwner) override
    {
        askedAt = Clock::now();
        return ScriptedPrompts::question(text, caption, icon, noOwner);
    }
    void showMessage(const QString &text) override
    {
        reportedAt = Clock::now();
        ScriptedPrompts::showMessage(text);
    }
};

struct Harness
{
    QWidget mainWindow;
    morvane::HttpClient http;
    TimedPrompts prompts;
    Clock::time_point playedAt;
    morvane::DownloadJob job{http};
    morvane::TfrmDownload window{&mainWindow, job, prompts, [] { return true; },
                                 [this](const QByteArray &) { playedAt = Clock::now(); }};

    void run(const QString &url, const QString &path) { job.run(url, path); }
};

// Measures the longest wait between two event pumps: a zero timer fires once per pump.
class PumpGaps
{
public:
    PumpGaps()
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const Clock::time_point now = Clock::now();
            if (seen_)
                longest = std::max(longest, now - last_);
            seen_ = true;
            last_ = now;
        });
        timer_.start(0);
    }
    Clock::duration longest{};
    // The longest gap, counting the one from the last pump up to `end`.
    Clock::duration longestUntil(Clock::time_point end) const
    {
        return std::max(longest, end - last_);
    }
    Clock::time_point last() const { return last_; }

private:
    QTimer timer_;
    bool seen_ = false;
    Clock::time_point last_;
};

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

bool fsyncFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

double curlOnce(const QString &url, const QString &path)
{
    const auto start = Clock::now();
    const int rc = QProcess::execute(QStringLiteral("curl"),
                                     {QStringLiteral("-s"), QStringLiteral("--http1.0"),
                                      QStringLiteral("--noproxy"), QStringLiteral("*"),
                                      QStringLiteral("-o"), path, url});
    if (rc != 0 || !fsyncFile(path))
        return -1.0;
    return seconds(Clock::now() - start);
}

// Both clients fetch the same file in each iteration, in alternating order; the manual time is
// the download job's up to its outcome, the counters carry curl's figures and the ratio.
void BM_DownloadVsCurl(benchmark::State &state)
{
    const std::size_t mib = static_cast<std::size_t>(state.range(0));
    const std::int64_t disk = state.range(1);
    state.SetLabel(diskName(disk));
    const QString url = server().url(QStringLiteral("/file/%1").arg(mib));
    const QString ours = benchDir(disk) + QStringLiteral("/morvane-bench-ours.mp3");
    const QString theirs = benchDir(disk) + QStringLiteral("/morvane-bench-curl.mp3");
    double oursTotal = 0, curlTotal = 0, longestGap = 0, longestEnd = 0, growthKb = 0;
    bool flip = false;
    for (auto _ : state) {
        double curlTime = 0;
        if (flip)
            curlTime = curlOnce(url, theirs);
        QFile::remove(theirs);
        QFile::remove(ours);
        Harness h;
        const long rssBefore = procStatusKb("VmRSS");
        resetPeakMemory();
        PumpGaps gaps;
        const auto start = Clock::now();
        h.run(url, ours);
        const auto reported = h.playedAt;
        const double oursTime = seconds(reported - start);
        growthKb = std::max(growthKb, static_cast<double>(procStatusKb("VmHWM") - rssBefore));
        longestGap = std::max(longestGap, seconds(gaps.longestUntil(reported)));
        longestEnd = std::max(longestEnd, seconds(reported - gaps.last()));
        const bool ok = QFileInfo(ours).size() == static_cast<qint64>(mib * kMiB) &&
                        h.prompts.shown.empty() && reported > start;
        QFile::remove(ours);
        if (!flip)
            curlTime = curlOnce(url, theirs);
        QFile::remove(theirs);
        flip = !flip;
        if (curlTime < 0 || !ok) {
            state.SkipWithError("a download failed");
            break;
        }
        state.SetIterationTime(oursTime);
        oursTotal += oursTime;
        curlTotal += curlTime;
    }
    const double bytes = static_cast<double>(mib * kMiB) * static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    if (oursTotal > 0 && curlTotal > 0) {
        state.counters["ours_MBps"] = bytes / oursTotal / 1e6;
        state.counters["curl_fsync_MBps"] = bytes / curlTotal / 1e6;
        state.counters["vs_curl_fsync"] = curlTotal / oursTotal;
    }
    state.counters["max_pump_gap_ms"] = longestGap * 1e3; // the end included
    state.counters["end_gap_ms"] = longestEnd * 1e3;      // last pump before the outcome
    state.counters["peak_growth_MB"] = growthKb / 1024.0;
}
BENCHMARK(BM_DownloadVsCurl)
    ->ArgNames({"MiB", "disk"})
    ->Args({256, 0})
    ->Args({256, 1})
    ->Iterations(6)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DownloadVsCurl)
    ->ArgNames({"MiB", "disk"})
    ->Args({1024, 0})
    ->Args({1024, 1})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// From the confirmed cancel to the end of the transfer (the cancel message), on a server that
// has stopped sending (stalled) and on one that is sending at full speed.
void BM_CancelLatency(benchmark::State &state)
{
    const bool stalled = state.range(0) != 0;
    const QString url = stalled ? server().url(QStringLiteral("/stall"))
                                : server().url(QStringLiteral("/file/1024"));
    const QString ours = benchDir(0) + QStringLiteral("/morvane-bench-cancel.mp3");
    double worst = 0;
    for (auto _ : state) {
        Harness h;
        QTimer::singleShot(stalled ? 200 : 50, &h.window, [&h] { h.window.close(); });
        h.run(url, ours);
        if (h.prompts.texts().value(1) != QStringLiteral("다운로드가 취소되었습니다.")) {
            state.SkipWithError("the transfer was not cancelled");
            break;
        }
        const double latency = seconds(h.prompts.reportedAt - h.prompts.confirmedAt);
        state.SetIterationTime(latency);
        worst = std::max(worst, latency);
    }
    QFile::remove(ours);
    state.counters["worst_ms"] = worst * 1e3;
}
BENCHMARK(BM_CancelLatency)
    ->ArgName("stalled")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

// Start-up of Morvane beside a minimal Qt 6 Widgets window, both launched alternately under one
// Xvfb in the same run: the time from launch to the MapNotify of the program's window, and the
// resident memory after a second of idling. Morvane runs from a folder of its own whose settings
// file points at the in-process demo feed server, so the feed fetch is part of its start-up; the
// feed holds 30, 10,000 and 100,000 episodes in turn.
//
// Each repetition launches both programs once (the order alternates; 30 of them per size, the
// first 5 also idle to read the memory); the reported time is Morvane's, the counters carry both
// and their ratio. A summary per feed size follows, with the medians, the targets (time at most
// 1.6 x with 30 episodes and 1.8 x with 10,000; memory at most 15 MB above the minimal window with
// 30) and the median moment of each timing mark (MORVANE_STARTUP_MARKS) after the launch, of
// Morvane's steps and of the minimal window's three.
//
// On the launches that read the memory, Morvane then gets an F5 after the idle reading: the
// summary also has the time of that first reload the user asks for (from its reload_started
// mark to reload_done; both stay out of the start-up marks) and the memory after it.

#include "tools/demo_feed_server/demo_feed_server.h"

#include "bench/support/machine_context.h"

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kMapTimeout = std::chrono::seconds(30);
constexpr auto kIdle = std::chrono::seconds(1);
constexpr auto kSettle = std::chrono::milliseconds(150);
constexpr auto kReloadTimeout = std::chrono::seconds(10);
constexpr int kLaunches = 30;      // of each program per feed size
constexpr int kMemoryLaunches = 5; // of those, the first ones also read the memory

pid_t Spawn(const std::vector<std::string> &args)
{
    std::vector<char *> argv;
    for (const auto &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(rc));
    return pid;
}

void Stop(pid_t pid)
{
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
}

double RssMB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0; // kB
    throw std::runtime_error("no VmRSS for " + std::to_string(pid));
}

// F5 through XTEST to the window with the input focus. Morvane's window asks for the focus at
// start, and without a window manager it gets it.
void PressF5()
{
    const pid_t pid = Spawn({"xdotool", "key", "F5"});
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("xdotool could not press F5");
}

bool HasMark(const std::string &path, const std::string &wanted)
{
    std::ifstream marks(path);
    std::string step;
    long long ns = 0;
    while (marks >> step >> ns)
        if (step == wanted)
            return true;
    return false;
}

// An Xvfb of our own, on the display it picks (-displayfd).
class XServer
{
public:
    XServer()
    {
        int fds[2];
        if (pipe(fds) != 0)
            throw std::runtime_error("pipe");
        fcntl(fds[0], F_SETFD, FD_CLOEXEC); // only the write end goes to Xvfb
        pid_ = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24",
                      "-nolisten", "tcp"});
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (number.empty()) {
            Stop(pid_);
            throw std::runtime_error("Xvfb did not start");
        }
        display_ = ":" + number;
    }
    ~XServer()
    {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    const std::string &display() const { return display_; }

private:
    pid_t pid_ = 0;
    std::string display_;
};

// Sees every top-level window being mapped (there is no window manager to reparent them) and
// tells whose it is by _NET_WM_PID, which Qt sets before mapping.
class MapWatcher
{
public:
    explicit MapWatcher(const std::string &display)
    {
        conn_ = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(conn_))
            throw std::runtime_error("cannot connect to " + display);
        root_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(conn_, root_, XCB_CW_EVENT_MASK, &mask);
        const char name[] = "_NET_WM_PID";
        auto *reply =
            xcb_intern_atom_reply(conn_, xcb_intern_atom(conn_, 0, sizeof name - 1, name), nullptr);
        pidAtom_ = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        free(reply);
        xcb_flush(conn_);
    }
    ~MapWatcher() { xcb_disconnect(conn_); }

    // The moment the first window of `pid` was mapped, or nothing after the deadline.
    bool waitForMap(pid_t pid, Clock::time_point deadline, Clock::time_point &mapped)
    {
        for (;;) {
            while (xcb_generic_event_t *ev = xcb_poll_for_event(conn_)) {
                const auto now = Clock::now();
                const bool hit = (ev->response_type & 0x7f) == XCB_MAP_NOTIFY &&
                                 ownerOf(reinterpret_cast<xcb_map_notify_event_t *>(ev)) == pid;
                free(ev);
                if (hit) {
                    mapped = now;
                    return true;
                }
            }
            if (xcb_connection_has_error(conn_))
                throw std::runtime_error("X connection lost");
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return false;
            pollfd p{xcb_get_file_descriptor(conn_), POLLIN, 0};
            poll(&p, 1, static_cast<int>(left.count()));
        }
    }

private:
    pid_t ownerOf(const xcb_map_notify_event_t *ev)
    {
        if (ev->override_redirect)
            return 0;
        auto *reply = xcb_get_property_reply(
            conn_, xcb_get_property(conn_, 0, ev->window, pidAtom_, XCB_ATOM_CARDINAL, 0, 1),
            nullptr);
        pid_t owner = 0;
        if (reply && xcb_get_property_value_length(reply) == 4)
            owner = static_cast<pid_t>(*static_cast<uint32_t *>(xcb_get_property_value(reply)));
        free(reply);
        return owner;
    }

    xcb_connection_t *conn_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_atom_t pidAtom_ = XCB_ATOM_NONE;
};

struct Sample
{
    double ms = 0;
    double rssMB = 0;
    std::vector<std::pair<std::string, double>> marks; // step, ms after launch, in order
    double reloadMs = -1, reloadMB = -1;               // when a reload was asked for and done
};

struct Marks
{
    std::vector<std::string> steps; // in the order first seen
    std::map<std::string, std::vector<double>> times;
};

struct Samples
{
    std::vector<double> minimalMs, morvaneMs, minimalMB, morvaneMB;
    Marks marks, minimalMarks;
    int reloadsAsked = 0;
    std::vector<double> reloadMs, reloadMB; // of the reloads that were done
};

std::int64_t MonotonicNs(Clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// The feed of `items` episodes: the demo feed's own items, repeated as often as needed.
QByteArray FeedOf(const QByteArray &demo, int items)
{
    const qsizetype first = demo.indexOf("<item>"), end = demo.lastIndexOf("</channel>");
    std::vector<QByteArray> blocks;
    for (qsizetype at = first; at >= 0 && at < end;) {
        const qsizetype next = demo.indexOf("<item>", at + 1);
        const qsizetype stop = next < 0 || next > end ? end : next;
        blocks.push_back(demo.mid(at, stop - at));
        at = next;
    }
    QByteArray out = demo.left(first);
    for (int i = 0; i < items; ++i)
        out += blocks[static_cast<std::size_t>(i) % blocks.size()];
    return out + demo.mid(end);
}

class Bench
{
public:
    Bench() : watcher_(x_.display())
    {
        setenv("DISPLAY", x_.display().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        server_.start();
        if (!dir_.isValid())
            throw std::runtime_error("no temporary folder");
        // The settings file lives beside the executable, hence the copy.
        morvane_ = dir_.filePath(QStringLiteral("morvane")).toStdString();
        // MORVANE_BENCH_EXE measures another build of the program against the same baseline.
        const QString exe = qEnvironmentVariable("MORVANE_BENCH_EXE", QStringLiteral(MORVANE_EXE));
        if (!QFile::copy(exe, QString::fromStdString(morvane_)))
            throw std::runtime_error("cannot copy " + exe.toStdString());
        QFile ini(dir_.filePath(QStringLiteral("morvane.ini")));
        if (!ini.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write the settings file");
        marks_ = dir_.filePath(QStringLiteral("marks.txt")).toStdString();
        setenv("MORVANE_STARTUP_MARKS", marks_.c_str(), 1);
        ini.write("[RSS]\nURL=" + server_.feedUrl().toUtf8() +
                  "\nFormat=" + server_.urlFormat().toUtf8() + "\n");
    }

    // Memory is read after a second of idling, on the first few launches only: it hardly varies,
    // and the time figure gains more from many launches than from long ones. A reload follows
    // that reading when asked for.
    Sample run(const std::string &exe, bool memory, bool reload)
    {
        std::remove(marks_.c_str());
        const auto start = Clock::now();
        const pid_t pid = Spawn({exe});
        Clock::time_point mapped;
        if (!watcher_.waitForMap(pid, start + kMapTimeout, mapped)) {
            Stop(pid);
            throw std::runtime_error(exe + " mapped no window");
        }
        double rss = -1, reloadRss = -1;
        if (memory) {
            std::this_thread::sleep_for(kIdle);
            rss = RssMB(pid);
            if (reload) {
                PressF5();
                const auto deadline = Clock::now() + kReloadTimeout;
                bool done = false;
                while (!(done = HasMark(marks_, "reload_done")) && Clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                if (done) {
                    // The list repaints once the reload has returned.
                    std::this_thread::sleep_for(kSettle);
                    reloadRss = RssMB(pid);
                }
            }
        } else {
            // The start's last steps (the first paint) end before the next launch begins.
            std::this_thread::sleep_for(kSettle);
        }
        Stop(pid);
        std::this_thread::sleep_for(kSettle); // and so does the ended program's teardown
        Sample sample{std::chrono::duration<double, std::milli>(mapped - start).count(), rss, {}};
        std::ifstream marks(marks_);
        std::string step;
        long long ns = 0;
        double reloadStarted = -1, reloadDone = -1;
        while (marks >> step >> ns) {
            const double ms = static_cast<double>(ns - MonotonicNs(start)) / 1e6;
            if (step == "reload_started")
                reloadStarted = ms;
            else if (step == "reload_done")
                reloadDone = ms;
            else
                sample.marks.emplace_back(step, ms);
        }
        if (reloadStarted >= 0 && reloadDone >= 0 && reloadRss >= 0) {
            sample.reloadMs = reloadDone - reloadStarted;
            sample.reloadMB = reloadRss;
        }
        return sample;
    }
    void setItems(int items)
    {
        if (items == 30)
            server_.resetFeedBody();
        else
            server_.setFeedBody(FeedOf(server_.defaultFeedBody(), items));
    }
    Sample runMinimal(bool memory) { return run(MINIMAL_WINDOW_EXE, memory, false); }
    Sample runMorvane(bool memory) { return run(morvane_, memory, memory); }
    int feedRequests() const { return server_.feedRequestCount(); }

private:
    XServer x_;
    MapWatcher watcher_;
    morvane::DemoFeedServer server_;
    QTemporaryDir dir_;
    std::string morvane_;
    std::string marks_;
};

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void StartupVsMinimalWindow(benchmark::State &state, Bench *bench, Samples *samples, int items)
{
    bench->setItems(items);
    for (auto _ : state) {
        // Alternate which goes first, so neither always meets the warmer caches.
        const bool minimalFirst = samples->minimalMs.size() % 2 == 0;
        const bool memory = samples->minimalMs.size() < kMemoryLaunches;
        Sample minimal, morvane;
        try {
            if (minimalFirst) {
                minimal = bench->runMinimal(memory);
                morvane = bench->runMorvane(memory);
            } else {
                morvane = bench->runMorvane(memory);
                minimal = bench->runMinimal(memory);
            }
        } catch (const std::exception &e) {
            state.SkipWithError(e.what());
            return;
        }
        state.SetIterationTime(morvane.ms / 1000.0);
        samples->minimalMs.push_back(minimal.ms);
        samples->morvaneMs.push_back(morvane.ms);
        if (memory) {
            samples->minimalMB.push_back(minimal.rssMB);
            samples->morvaneMB.push_back(morvane.rssMB);
            ++samples->reloadsAsked;
            if (morvane.reloadMs >= 0) {
                samples->reloadMs.push_back(morvane.reloadMs);
                samples->reloadMB.push_back(morvane.reloadMB);
            }
        }
        const auto keep = [](const Sample &sample, Marks &into) {
            for (const auto &[step, ms] : sample.marks) {
                auto &seen = into.times[step];
                if (seen.empty())
                    into.steps.push_back(step);
                seen.push_back(ms);
            }
        };
        keep(morvane, samples->marks);
        keep(minimal, samples->minimalMarks);
        state.counters["minimal_ms"] = minimal.ms;
        state.counters["morvane_ms"] = morvane.ms;
        state.counters["time_ratio"] = morvane.ms / minimal.ms;
        // Launches that read no memory repeat the last reading, so every run has its counters.
        const double minimalMB = samples->minimalMB.back(), morvaneMB = samples->morvaneMB.back();
        state.counters["minimal_rss_MB"] = minimalMB;
        state.counters["morvane_rss_MB"] = morvaneMB;
        state.counters["rss_extra_MB"] = morvaneMB - minimalMB;
    }
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    morvane::bench::AddMachineContext();
    std::unique_ptr<Bench> bench;
    try {
        bench = std::make_unique<Bench>();
        // One unmeasured launch of each fills the font and library caches.
        bench->runMinimal(false);
        bench->runMorvane(false);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_startup: %s\n", e.what());
        return 1;
    }
    const std::vector<int> sizes = {30, 10000, 100000};
    std::map<int, Samples> samples;
    for (const int items : sizes)
        benchmark::RegisterBenchmark(
            ("StartupToMap/morvane_vs_minimal_window/items:" + std::to_string(items)).c_str(),
            StartupVsMinimalWindow, bench.get(), &samples[items], items)
            ->Iterations(1)
            ->Repetitions(kLaunches)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\nmedians over alternating launches of each (feed requests served: %d)\n",
                bench->feedRequests());
    for (const int items : sizes) {
        const Samples &s = samples[items];
        if (s.morvaneMs.empty())
            continue;
        const double minimalMs = Median(s.minimalMs), morvaneMs = Median(s.morvaneMs);
        const double minimalMB = Median(s.minimalMB), morvaneMB = Median(s.morvaneMB);
        const double ratio = morvaneMs / minimalMs, extra = morvaneMB - minimalMB;
        std::printf("%d episodes, %zu launches each:\n", items, s.morvaneMs.size());
        std::printf(
            "  launch to window mapped: minimal window %.1f ms, Morvane %.1f ms, ratio %.2f",
            minimalMs, morvaneMs, ratio);
        if (items == 30 || items == 10000) {
            const double target = items == 30 ? 1.6 : 1.8;
            std::printf(" (target <= %.2f: %s)", target, ratio <= target ? "met" : "MISSED");
        }
        std::printf(
            "\n  RSS after 1 s idle:      minimal window %.1f MB, Morvane %.1f MB, +%.1f MB",
            minimalMB, morvaneMB, extra);
        if (items == 30)
            std::printf(" (target <= +15 MB: %s)", extra <= 15.0 ? "met" : "MISSED");
        if (s.reloadsAsked > 0 && s.reloadMs.empty())
            std::printf("\n  first reload (F5):       not done within %lld s on any of %d launches",
                        static_cast<long long>(kReloadTimeout.count()), s.reloadsAsked);
        else if (s.reloadsAsked > 0)
            std::printf("\n  first reload (F5):       %.1f ms, RSS after it %.1f MB",
                        Median(s.reloadMs), Median(s.reloadMB));
        if (!s.reloadMs.empty() && s.reloadMs.size() < static_cast<size_t>(s.reloadsAsked))
            std::printf(" (done on %zu of %d launches)", s.reloadMs.size(), s.reloadsAsked);
        const auto print = [](const char *whose, const Marks &marks) {
            if (marks.steps.empty())
                return;
            std::printf("\n  %s, ms after launch:", whose);
            for (const std::string &step : marks.steps)
                std::printf(" %s %.1f;", step.c_str(), Median(marks.times.at(step)));
        };
        print("marks", s.marks);
        print("the minimal window's marks", s.minimalMarks);
        std::printf("\n");
    }
    return samples[30].morvaneMs.empty() ? 1 : 0;
}

// The watch for a new episode, measured on a loopback feed (the demo server).
//
// BM_Idle/0 and /1: a second of the event loop with nothing to do, without and with a watch
// armed (interval one minute): the process's CPU time, the event loop's wake-ups and the heap in
// use afterwards. An idle watch should cost what no watch costs.
// BM_StandStill/N: the longest the window's thread went without handling a 5 ms timer while the
// feed of N items was loaded, by a reload on that thread (/reload) and by a check (/check).

#include "bench/feed/feed_generator.h"
#include "bench/support/machine_context.h"
#include "platform/http_client.h"
#include "platform/media/mpv_player.h"
#include "platform/prompts.h"
#include "session/download_job.h"
#include "session/episode_session.h"
#include "session/episode_watch.h"
#include "session/playback_session.h"
#include "tools/demo_feed_server/demo_feed_server.h"

#include <benchmark/benchmark.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <ctime>
#include <malloc.h>
#include <memory>

using namespace morvane;

namespace {

class SilentPrompts : public Prompts
{
public:
    void showMessage(const QString &) override {}
    Answer question(const QString &, const QString &, Icon, bool) override { return Answer::No; }
    void information(const QString &, const QString &) override {}
    Answer confirm(QWidget *, const QString &, Icon) override { return Answer::No; }
    void error(const QString &) override {}
    QString saveFileName(QWidget *, const QString &, const QString &, const QString &) override
    {
        return {};
    }
    QString chooseFolder(QWidget *, const QString &) override { return {}; }
    std::optional<int> number(QWidget *, const QString &, int, int, int) override
    {
        return std::nullopt;
    }
};

double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct Show
{
    QTemporaryDir dir;
    DemoFeedServer server;
    HttpClient http;
    SilentPrompts prompts;
    MpvMediaPlayer player{MpvMediaPlayer::Options{QStringLiteral("null")}};
    PlaybackSession playback{player, prompts};
    DownloadJob download{http};
    std::unique_ptr<EpisodeSession> session;

    explicit Show(int items)
    {
        server.start();
        if (items > 0)
            server.setFeedBody(bench::GenerateCp949Feed(items));
        playback.setTicking(false);
        Settings settings = DefaultSettings(dir.path() + u'/');
        settings.rssUrl = server.feedUrl();
        settings.urlFormat = server.urlFormat();
        session = std::make_unique<EpisodeSession>(EpisodeSession::Deps{
            .settings = settings,
            .iniPath = dir.filePath(QStringLiteral("morvane.ini")),
            .defaultSavePath = dir.path() + u'/',
            .http = &http,
            .prompts = &prompts,
            .playback = &playback,
            .download = &download,
        });
        session->reload();
    }
};

void BM_Idle(benchmark::State &state)
{
    Show show(0);
    std::unique_ptr<EpisodeWatch> watch;
    if (state.range(0)) {
        watch = std::make_unique<EpisodeWatch>(*show.session, show.playback, show.http);
        watch->setIntervalMinutes(1);
    }
    int wakeups = 0;
    const auto counting =
        QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake,
                         [&wakeups] { ++wakeups; });
    double cpu = 0;
    int seconds = 0;
    for (auto _ : state) {
        const double before = cpuMs();
        QEventLoop loop;
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        loop.exec();
        cpu += cpuMs() - before;
        ++seconds;
    }
    QObject::disconnect(counting);
    state.counters["cpu_ms_per_s"] = cpu / seconds;
    state.counters["wakeups_per_s"] = double(wakeups) / seconds;
    state.counters["heap_kib"] = double(mallinfo2().uordblks) / 1024.0;
}
BENCHMARK(BM_Idle)->Arg(0)->Arg(1)->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_StandStill(benchmark::State &state)
{
    const bool check = state.range(1) != 0;
    Show show(int(state.range(0)));
    EpisodeWatch watch(*show.session, show.playback, show.http);
    qint64 longest = 0;
    for (auto _ : state) {
        bool done = false;
        QElapsedTimer sinceTick;
        sinceTick.start();
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout,
                         [&] { longest = std::max(longest, sinceTick.restart()); });
        ticker.start(5);
        const auto finished =
            QObject::connect(&watch, &EpisodeWatch::checked, [&] { done = true; });
        if (check) {
            watch.checkNow();
        } else {
            // What the reload key does: on this thread, from a timer as a key press would be.
            QTimer::singleShot(0, [&] {
                show.session->reload();
                done = true;
            });
        }
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        QObject::disconnect(finished);
        longest = std::max(longest, sinceTick.elapsed());
    }
    state.counters["still_ms"] = double(longest);
}
BENCHMARK(BM_StandStill)
    ->ArgNames({"items", "check"})
    ->ArgsProduct({{1000, 20000, 50000}, {0, 1}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    morvane::bench::AddMachineContext();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

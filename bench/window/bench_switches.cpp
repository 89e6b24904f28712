// Memory over many episode switches in the main window, as a listener skips through the list:
// each switch selects the next episode and plays it (the address check, the player's open)
// for a second. The resident memory after the tenth switch is the baseline; a leak per switch
// shows as growth by the last. The episodes are served from a loopback demo server, each a
// 60-second MP3; the player uses libmpv with its null audio output.
#include "session/episode_session.h"
#include "tests/window/window_fixture.h"

#include <benchmark/benchmark.h>

#include <QComboBox>
#include <QDate>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <malloc.h>
#include <string>

namespace {

double residentMB()
{
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return -1;
}

// The same after the allocator gave its free pages back: what stays is in use.
double inUseMB()
{
    malloc_trim(0);
    return residentMB();
}

// A feed of `count` episodes on consecutive days, newest first.
QByteArray feedOf(int count)
{
    QByteArray out = "<?xml version=\"1.0\" encoding=\"euc-kr\"?>\n<rss version=\"2.0\">\n"
                     "<channel>\n<title>Orlo</title>\n";
    const QDate newest(2024, 12, 31);
    for (int i = 0; i < count; ++i) {
        const QDate day = newest.addDays(-i);
        out += "<item><title>Orlo (" + day.toString(u"yyyy.MM.dd").toLatin1() +
               ")</title><link>http://radio.example/</link></item>\n";
    }
    return out + "</channel>\n</rss>\n";
}

void BM_EpisodeSwitches(benchmark::State &state)
{
    const int switches = static_cast<int>(state.range(0));
    morvane::test::AppFixture fixture;
    fixture.server.setFeedBody(feedOf(switches + 1));
    // The server has a file for its own few days only: every episode's address names one of
    // them, and its own day in the query.
    const QString oneFile = fixture.server.mp3Url(morvane::DemoFeedServer::episodeDates().front());
    fixture.writeIni(QByteArray(), oneFile + u"?day=#Y4##M2##D2#");
    morvane::TfrmMain &main = fixture.start();
    main.playback().setOpenWaitMs(10);
    main.show();
    double atTenth = 0, atFortieth = 0, last = 0, highest = 0, inUseAtTenth = 0, inUseLast = 0;
    int played = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        morvane::test::child<QComboBox>(main, "cmbList")->setCurrentIndex(0);
        main.sbtnPlayClick();
        for (int i = 1; i <= switches; ++i) {
            QTest::qWait(1000);
            if (main.playback().positionMs() > 0)
                ++played;
            if (!main.session().hasNextEpisode()) {
                std::fprintf(stderr, "episodes %zu, position %d, prompts: %s\n",
                             main.episodes().size(), main.playback().positionMs(),
                             qPrintable(fixture.prompts.texts().join(u'|')));
                state.SkipWithError("no next episode");
                return;
            }
            main.session().playNextEpisode();
            const double now = residentMB();
            if (i == 10) {
                atTenth = now;
                inUseAtTenth = inUseMB();
            }
            if (i == 40)
                atFortieth = now;
            if (i >= 10)
                highest = std::max(highest, now);
            last = now;
        }
        inUseLast = inUseMB();
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }
    state.counters["rss_at_10_MB"] = atTenth;
    state.counters["rss_last_MB"] = last;
    state.counters["growth_MB"] = last - atTenth;
    // The C library keeps the stacks of ended threads (the player's, a few per file) for new
    // ones, up to a bound: the growth stops once that cache is full.
    if (atFortieth > 0)
        state.counters["growth_after_40_MB"] = last - atFortieth;
    state.counters["highest_above_10_MB"] = highest - atTenth;
    // Growth that giving back free pages removes is kept by the allocator, not lost.
    state.counters["growth_in_use_MB"] = inUseLast - inUseAtTenth;
    state.counters["switches_heard"] = played; // a second of sound came before the switch
    fixture.finish();
}

} // namespace

BENCHMARK(BM_EpisodeSwitches)
    ->Arg(200)
    ->Arg(40)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// Opening the episode drop-down with 100, 10,000 and 100,000 titles on the offscreen platform:
// the first opening after a fill and every later one, each up to the popup's first paint; the
// first opening also with a mark on every third row, looked up by address as the session does.
#include "platform/text_codec.h"
#include "window/episode_list.h"

#include <benchmark/benchmark.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QSet>
#include <QWidget>
#include <cstddef>
#include <memory>

namespace {

// Titles as the feed gives them: a date and a few words of KS X 1001 Hangul of varying length.
morvane::RSSItems titles(int count)
{
    morvane::RSSItems out(static_cast<std::size_t>(count));
    quint32 state = 20090421;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (int i = 0; i < count; ++i) {
        QByteArray words;
        for (int w = 2 + next() % 4; w > 0; --w) {
            words += ' ';
            for (int s = 2 + next() % 3; s > 0; --s) {
                words += static_cast<char>(0xB0 + next() % 25);
                words += static_cast<char>(0xA1 + next() % 94);
            }
        }
        const QString title = QStringLiteral("오를로 라디오 (%1.%2.%3)")
                                  .arg(2000 + i / 336 % 30)
                                  .arg(1 + i / 28 % 12, 2, 10, QLatin1Char('0'))
                                  .arg(1 + i % 28, 2, 10, QLatin1Char('0')) +
                              morvane::DecodeCp949(words);
        out[static_cast<std::size_t>(i)].title = morvane::ToAnsi(title);
        out[static_cast<std::size_t>(i)].mp3Url =
            "http://radio.example/orlo_" + QByteArray::number(i) + "_down.mp3";
    }
    return out;
}

struct Window
{
    QWidget host;
    morvane::EpisodeList *list = new morvane::EpisodeList(&host);

    explicit Window(const morvane::RSSItems &items)
    {
        host.resize(456, 75);
        list->setGeometry(60, 2, 260, 22);
        host.show();
        fill(items);
        list->setCurrentIndex(-1);
        QCoreApplication::processEvents();
    }

    void fill(const morvane::RSSItems &items) { list->setTitles(items); }

    // Opens the list and waits for its first paint; returns the seconds it took.
    double open()
    {
        QElapsedTimer timer;
        timer.start();
        list->showPopup();
        QCoreApplication::processEvents();
        const double s = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        list->hidePopup();
        QCoreApplication::processEvents();
        return s;
    }
};

void BM_FirstOpening(benchmark::State &state)
{
    const morvane::RSSItems items = titles(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Window w(items);
        state.SetIterationTime(w.open());
    }
}

void BM_LaterOpening(benchmark::State &state)
{
    const morvane::RSSItems items = titles(static_cast<int>(state.range(0)));
    Window w(items);
    w.open();
    for (auto _ : state)
        state.SetIterationTime(w.open());
}

// Every third row heard, every sixth also with a kept place: the marks the rows shown ask for.
void BM_FirstOpeningMarked(benchmark::State &state)
{
    const morvane::RSSItems items = titles(static_cast<int>(state.range(0)));
    QSet<QString> heard;
    for (std::size_t i = 0; i < items.size(); i += 3)
        heard.insert(morvane::FromAnsi(items[i].mp3Url));
    const auto markOf = [&items, &heard](int row) {
        morvane::EpisodeSession::Mark mark;
        const QString key = morvane::FromAnsi(items[static_cast<std::size_t>(row)].mp3Url);
        mark.heard = heard.contains(key);
        if (mark.heard && row % 2 == 0)
            mark.placeMs = 628'000;
        return mark;
    };
    for (auto _ : state) {
        Window w(items);
        w.list->setMarks(markOf, true);
        state.SetIterationTime(w.open());
    }
}

// A refill after the list was opened: the next opening must see the new titles.
void BM_OpeningAfterRefill(benchmark::State &state)
{
    const morvane::RSSItems items = titles(static_cast<int>(state.range(0)));
    Window w(items);
    w.open();
    for (auto _ : state) {
        w.list->clear();
        w.fill(items);
        state.SetIterationTime(w.open());
    }
}

// Filling the list as a feed load does: the titles replace what was there.
void BM_Fill(benchmark::State &state)
{
    const morvane::RSSItems items = titles(static_cast<int>(state.range(0)));
    Window w(items);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        w.list->clear();
        w.fill(items);
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }
}

} // namespace

BENCHMARK(BM_Fill)->Arg(100)->Arg(10000)->Arg(100000)->Iterations(5)->UseManualTime()->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_FirstOpening)
    ->Arg(100)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstOpeningMarked)
    ->Arg(100)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LaterOpening)
    ->Arg(100)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpeningAfterRefill)
    ->Arg(10000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

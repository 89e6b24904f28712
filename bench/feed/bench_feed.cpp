// The feed pipeline (decode, lines, 8-bit, parse, walk: ParseFeed) beside a bare parse of the
// same 8-bit text, on generated CP949 feeds. Compare the two within one run.
#include "bench/feed/alloc_meter.h"
#include "bench/feed/feed_generator.h"
#include "feed/feed_loader.h"
#include "platform/text_codec.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <map>
#include <rapidxml/rapidxml.hpp>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace morvane;
using morvane::bench::AllocMeter;

namespace {

const QString kFormat =
    QStringLiteral("http://podcast.example/ruveda/mp3/2fm/orlo_#Y4##M2##D2#_down.mp3");

const QByteArray &feed(int items)
{
    static std::map<int, QByteArray> cache;
    auto it = cache.find(items);
    if (it == cache.end())
        it = cache.emplace(items, bench::GenerateCp949Feed(items)).first;
    return it->second;
}

long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Page faults are dear on some virtual machines; counted per iteration, they explain a figure.
class FaultCount
{
public:
    explicit FaultCount(benchmark::State &state) : state_(state), start_(minorFaults()) {}
    ~FaultCount()
    {
        state_.counters["faults"] = benchmark::Counter(static_cast<double>(minorFaults() - start_),
                                                       benchmark::Counter::kAvgIterations);
    }
    FaultCount(const FaultCount &) = delete;
    FaultCount &operator=(const FaultCount &) = delete;

private:
    benchmark::State &state_;
    long start_;
};

void sized(benchmark::State &state, qsizetype bytes)
{
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["items"] = static_cast<double>(state.range(0));
}

void BM_Pipeline(benchmark::State &state)
{
    const QByteArray &body = feed(static_cast<int>(state.range(0)));
    {
        const FaultCount faults(state);
        for (auto _ : state) {
            RSSItems items;
            ParseFeed(body, kFormat, items);
            benchmark::DoNotOptimize(items.data());
        }
    }
    sized(state, body.size());
}

// The baseline: RapidXML alone on the 8-bit text, with the copy that parsing in place needs.
void BM_BareParse(benchmark::State &state)
{
    const QByteArray text =
        ToAnsi(NormalizeLines(DecodeCp949(feed(static_cast<int>(state.range(0))))));
    {
        const FaultCount faults(state);
        for (auto _ : state) {
            QByteArray copy(text.constData(), text.size());
            rapidxml::xml_document<char> doc;
            doc.parse<0>(copy.data());
            benchmark::DoNotOptimize(doc.first_node());
        }
    }
    sized(state, feed(static_cast<int>(state.range(0))).size());
}

// Runs `work` once the way start-up does, on a new thread of a new process: every buffer it
// takes is fresh memory, faulted in page by page, which a warm loop hides or shows by the luck of
// the allocator's reuse. Each iteration's time is the child's own measurement of `work`.
template <typename Work> void coldRuns(benchmark::State &state, Work work)
{
    PrepareCp949(); // shared with the children, as the table built before the feed arrives
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) {
            state.SkipWithError("pipe");
            return;
        }
        const pid_t child = fork();
        if (child == 0) {
            close(fds[0]);
            double seconds = 0;
            std::thread([&] {
                const auto start = std::chrono::steady_clock::now();
                work();
                seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
                              .count();
            }).join();
            const bool sent = write(fds[1], &seconds, sizeof seconds) == sizeof seconds;
            _exit(sent ? 0 : 1);
        }
        close(fds[1]);
        double seconds = -1;
        const bool got = read(fds[0], &seconds, sizeof seconds) == sizeof seconds;
        close(fds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        if (child < 0 || !got || status != 0) {
            state.SkipWithError("child failed");
            return;
        }
        state.SetIterationTime(seconds);
    }
}

void BM_PipelineCold(benchmark::State &state)
{
    const QByteArray &body = feed(static_cast<int>(state.range(0)));
    coldRuns(state, [&] {
        RSSItems items;
        ParseFeed(body, kFormat, items);
        benchmark::DoNotOptimize(items.data());
    });
    sized(state, body.size());
}

void BM_BareParseCold(benchmark::State &state)
{
    const QByteArray text =
        ToAnsi(NormalizeLines(DecodeCp949(feed(static_cast<int>(state.range(0))))));
    coldRuns(state, [&] {
        QByteArray copy(text.constData(), text.size());
        rapidxml::xml_document<char> doc;
        doc.parse<0>(copy.data());
        benchmark::DoNotOptimize(doc.first_node());
    });
    sized(state, feed(static_cast<int>(state.range(0))).size());
}

void BM_Decode(benchmark::State &state)
{
    const QByteArray &body = feed(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(DecodeCp949(body).size());
    sized(state, body.size());
}

void BM_Lines(benchmark::State &state)
{
    const QString text = DecodeCp949(feed(static_cast<int>(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(NormalizeLines(text).size());
    sized(state, feed(static_cast<int>(state.range(0))).size());
}

void BM_ToAnsi(benchmark::State &state)
{
    const QString text = NormalizeLines(DecodeCp949(feed(static_cast<int>(state.range(0)))));
    for (auto _ : state)
        benchmark::DoNotOptimize(ToAnsi(text).size());
    sized(state, feed(static_cast<int>(state.range(0))).size());
}

// The three steps above in the one pass that the pipeline runs.
void BM_AnsiText(benchmark::State &state)
{
    const QByteArray &body = feed(static_cast<int>(state.range(0)));
    {
        const FaultCount faults(state);
        for (auto _ : state)
            benchmark::DoNotOptimize(Cp949ToAnsiText(body).size());
    }
    sized(state, body.size());
}

// Heap in use above what was there before the call, at its highest, per byte of body.
void BM_PipelinePeakMemory(benchmark::State &state)
{
    const QByteArray &body = feed(static_cast<int>(state.range(0)));
    std::size_t extra = 0;
    for (auto _ : state) {
        RSSItems items;
        {
            const AllocMeter::Scope meter;
            ParseFeed(body, kFormat, items);
            extra = meter.peak();
        }
        benchmark::DoNotOptimize(items.data());
    }
    if (!AllocMeter::available())
        state.SkipWithError("no allocation meter in this build");
    state.counters["body_bytes"] = static_cast<double>(body.size());
    state.counters["peak_extra_bytes"] = static_cast<double>(extra);
    state.counters["peak_extra_per_body"] =
        static_cast<double>(extra) / static_cast<double>(body.size());
}

} // namespace

BENCHMARK(BM_Pipeline)->Arg(100)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareParse)->Arg(100)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PipelineCold)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareParseCold)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lines)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToAnsi)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnsiText)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PipelinePeakMemory)
    ->Arg(100)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

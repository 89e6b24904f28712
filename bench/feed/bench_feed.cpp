// The feed pipeline (decode, lines, 8-bit, parse, walk: ParseFeed) beside a bare parse of the
// same 8-bit text, on generated CP949 feeds. Compare the two within one run.
#include "bench/feed/alloc_meter.h"
#include "bench/feed/feed_generator.h"
#include "bench/support/machine_context.h"
#include "feed/feed_loader.h"
#include "platform/text_codec.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <rapidxml/rapidxml.hpp>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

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

// The body as the HTTP client hands it over: pieces of curl's buffer size.
constexpr qsizetype kPiece = 128 * 1024;

// The feed of the start as it was fetched before: the whole body gathered into one buffer of the
// announced length, then decoded and parsed.
void fetchWholeThenParse(const QByteArray &body)
{
    QByteArray gathered;
    gathered.reserve(body.size());
    for (qsizetype at = 0; at < body.size(); at += kPiece)
        gathered.append(body.constData() + at, qMin(kPiece, body.size() - at));
    RSSItems records;
    ParseFeed(std::move(gathered), kFormat, records);
    benchmark::DoNotOptimize(records.data());
}

// As it is fetched now: each piece decoded as it arrives, the text then parsed in place.
void fetchDecodingThenParse(const QByteArray &body)
{
    Cp949AnsiDecoder decoder(body.size());
    for (qsizetype at = 0; at < body.size(); at += kPiece)
        decoder.append(QByteArrayView(body).sliced(at, qMin(kPiece, body.size() - at)));
    RSSItems records;
    ParseFeedText(decoder.finish(), kFormat, records);
    benchmark::DoNotOptimize(records.data());
}

// What a cold run of `kind` times, on a feed of `items` episodes; what it needs besides is made
// before the clock starts. Empty for an unknown kind.
std::function<void()> coldWork(const std::string &kind, int items)
{
    const QByteArray &body = feed(items);
    if (kind == "pipeline")
        return [&body] {
            RSSItems records;
            ParseFeed(body, kFormat, records);
            benchmark::DoNotOptimize(records.data());
        };
    if (kind == "fetched_whole")
        return [&body] { fetchWholeThenParse(body); };
    if (kind == "fetched_decoding")
        return [&body] { fetchDecodingThenParse(body); };
    if (kind == "bare") {
        const auto text =
            std::make_shared<const QByteArray>(ToAnsi(NormalizeLines(DecodeCp949(body))));
        return [text] {
            QByteArray copy(text->constData(), text->size());
            rapidxml::xml_document<char> doc;
            doc.parse<0>(copy.data());
            benchmark::DoNotOptimize(doc.first_node());
        };
    }
    return {};
}

// The child's side of coldRuns: runs the work once on a new thread, as start-up's worker does,
// and prints the seconds it took.
int coldChild(const std::string &kind, int items)
{
    const std::function<void()> work = coldWork(kind, items);
    if (!work)
        return 2;
    double seconds = 0;
    std::thread([&] {
        const auto start = std::chrono::steady_clock::now();
        work();
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }).join();
    return std::printf("%.9f\n", seconds) > 0 ? 0 : 1;
}

// Runs the work of `kind` once per iteration in a new process (this program started again with
// posix_spawn): every buffer it takes is new anonymous memory, each page a minor page fault on
// its first write, which a warm loop hides or shows by the luck of the allocator's reuse (glibc's
// dynamic mmap threshold). Each iteration's time is the child's own
// measurement of the work.
void coldRuns(benchmark::State &state, const char *kind)
{
    const std::string items = std::to_string(state.range(0));
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) {
            state.SkipWithError("pipe");
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::string self = "/proc/self/exe", flag = "--cold", what = kind, count = items;
        char *argv[] = {self.data(), flag.data(), what.data(), count.data(), nullptr};
        pid_t child = 0;
        const int rc = posix_spawn(&child, self.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        std::string out;
        char buffer[64];
        for (ssize_t n; rc == 0 && (n = read(fds[0], buffer, sizeof buffer)) > 0;)
            out.append(buffer, std::size_t(n));
        close(fds[0]);
        int status = -1;
        if (rc == 0)
            waitpid(child, &status, 0);
        char *end = nullptr;
        const double seconds = std::strtod(out.c_str(), &end);
        if (status != 0 || end == out.c_str()) {
            state.SkipWithError("child failed");
            return;
        }
        state.SetIterationTime(seconds);
    }
}

void BM_PipelineCold(benchmark::State &state)
{
    coldRuns(state, "pipeline");
    sized(state, feed(static_cast<int>(state.range(0))).size());
}

void BM_BareParseCold(benchmark::State &state)
{
    coldRuns(state, "bare");
    sized(state, feed(static_cast<int>(state.range(0))).size());
}

void BM_FetchedWholeCold(benchmark::State &state)
{
    coldRuns(state, "fetched_whole");
    sized(state, feed(static_cast<int>(state.range(0))).size());
}

void BM_FetchedDecodingCold(benchmark::State &state)
{
    coldRuns(state, "fetched_decoding");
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

// The same for the feed as it is fetched: gathered whole (0) or decoded as it arrives (1).
void BM_FetchPeakMemory(benchmark::State &state)
{
    const QByteArray &body = feed(static_cast<int>(state.range(0)));
    std::size_t extra = 0;
    for (auto _ : state) {
        const AllocMeter::Scope meter;
        if (state.range(1))
            fetchDecodingThenParse(body);
        else
            fetchWholeThenParse(body);
        extra = meter.peak();
    }
    if (!AllocMeter::available())
        state.SkipWithError("no allocation meter in this build");
    state.SetLabel(state.range(1) ? "decoding as it arrives" : "gathered whole");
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
BENCHMARK(BM_FetchedWholeCold)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FetchedDecodingCold)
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
BENCHMARK(BM_FetchPeakMemory)
    ->ArgNames({"items", "streamed"})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--cold") == 0)
        return coldChild(argv[2], std::atoi(argv[3]));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    morvane::bench::AddMachineContext();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

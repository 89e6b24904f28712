// Reading and saving the settings file against its size: the time per byte should not grow with
// the file. The files are short lines in one section that lacks most of the ten keys, so the
// save also inserts keys into a long section. A file past the size limit is not read at all.
//
// Files go to $MORVANE_BENCH_DIR, else /dev/shm (so the disk does not dominate), else /tmp.

#include "bench/support/machine_context.h"
#include "platform/ini_file.h"
#include "settings/settings.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>

namespace {

QString benchDir()
{
    const QString fromEnv = qEnvironmentVariable("MORVANE_BENCH_DIR");
    if (!fromEnv.isEmpty())
        return fromEnv;
    return QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm")
                                                     : QStringLiteral("/tmp");
}

QByteArray shortLines(qint64 size)
{
    QByteArray out = "[RSS]\nURL=http://127.0.0.1/rss\n[UI]\n";
    for (int i = 0; out.size() < size - 16; ++i)
        out += "k" + QByteArray::number(i) + "=v\n";
    return out;
}

void BM_LoadAndSave(benchmark::State &state)
{
    const QByteArray bytes = shortLines(state.range(0));
    const QString path = benchDir() + QStringLiteral("/morvane-bench-%1.ini").arg(getpid());
    const QString folder = benchDir() + u'/';
    for (auto _ : state) {
        state.PauseTiming();
        {
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
                f.write(bytes) != bytes.size())
                state.SkipWithError("cannot write the settings file");
        }
        state.ResumeTiming();
        morvane::Settings s = morvane::DefaultSettings(folder);
        morvane::LoadSettings(s, path, folder);
        const bool refused = morvane::SaveSettings(s, path, 10, 20).has_value();
        if (refused != (bytes.size() > morvane::IniFile::kMaxFileBytes))
            state.SkipWithError("save did not do what the size calls for");
    }
    QFile::remove(path);
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

} // namespace

BENCHMARK(BM_LoadAndSave)
    ->Arg(64 << 10)
    ->Arg(256 << 10)
    ->Arg(1 << 20)
    ->Arg(morvane::IniFile::kMaxFileBytes)
    ->Arg(50 << 20) // past the limit: refused after reading the first 4 MiB
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    morvane::bench::AddMachineContext();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The listening positions' reader on arbitrary bytes, as the file's text, and what it read saved
// and loaded again, as text and through the store's file.
#include "fuzz/scratch_folder.h"
#include "player/position_store.h"

#include <QByteArray>
#include <QFile>
#include <algorithm>
#include <cstdint>
#include <vector>

using namespace morvane;

namespace {

void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

QByteArray contents(const QString &path)
{
    QFile f(path);
    check(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const std::vector<PositionStore::Entry> entries = PositionStore::fromJson(bytes);
    for (const PositionStore::Entry &e : entries)
        check(!e.medium.isEmpty() && e.ms >= 0);
    check(PositionStore::fromJson(PositionStore::toJson(entries)) == entries);

    // The file as found, one position remembered: every other entry stays as it was read (the
    // oldest beyond the cap aside), and each medium reads as its latest entry.
    PositionStore store(ScratchFolder());
    {
        QFile f(store.filePath());
        check(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size());
    }
    const QString probe = QStringLiteral("\u00a0probe");
    check(store.remember(probe, 1234));
    std::vector<PositionStore::Entry> expected = entries;
    std::erase_if(expected, [&](const PositionStore::Entry &e) { return e.medium == probe; });
    expected.push_back({probe, 1234});
    if (expected.size() > std::size_t(PositionStore::kMaxEntries))
        expected.erase(expected.begin(), expected.end() - PositionStore::kMaxEntries);
    check(PositionStore::fromJson(contents(store.filePath())) == expected);
    for (auto it = expected.rbegin(); it != expected.rend(); ++it) {
        const bool latest = std::none_of(
            expected.rbegin(), it, [&](const auto &later) { return later.medium == it->medium; });
        if (latest)
            check(store.position(it->medium) == it->ms);
    }
    return 0;
}

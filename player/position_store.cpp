#include "player/position_store.h"

#include "platform/read_small_file.h"
#include "platform/replace_file.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <limits>
#include <utility>
#include <vector>

namespace morvane {

namespace {

using Entry = PositionStore::Entry;

// Oldest first.
std::vector<Entry> load(const QString &path)
{
    // Read without blocking: a pipe in its place must not hold the window still.
    const SmallFile file = ReadSmallFile(path, PositionStore::kMaxFileBytes);
    return file.read() ? PositionStore::fromJson(file.bytes) : std::vector<Entry>();
}

bool save(const QString &folder, const QString &path, std::vector<Entry> entries)
{
    // A file past the size load reads would lose every position at the next read: the oldest
    // go first, until what is left fits.
    QByteArray text = PositionStore::toJson(entries);
    while (text.size() > PositionStore::kMaxFileBytes && entries.size() > 1) {
        entries.erase(entries.begin());
        text = PositionStore::toJson(entries);
    }
    if (text.size() > PositionStore::kMaxFileBytes || !QDir().mkpath(folder))
        return false;
    return !ReplaceFile(path, text);
}

void drop(std::vector<Entry> &entries, const QString &medium)
{
    std::erase_if(entries, [&medium](const Entry &e) { return e.medium == medium; });
}

} // namespace

PositionStore::PositionStore(QString folder) : folder_(std::move(folder)) {}

std::vector<PositionStore::Entry> PositionStore::fromJson(const QByteArray &text)
{
    std::vector<Entry> out;
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    const QJsonArray list = doc.object().value(QStringLiteral("positions")).toArray();
    for (const QJsonValue &v : list) {
        const QJsonObject o = v.toObject();
        const QJsonValue medium = o.value(QStringLiteral("medium"));
        const QJsonValue ms = o.value(QStringLiteral("ms"));
        const double at = ms.toDouble(-1);
        if (!medium.isString() || medium.toString().isEmpty() || !ms.isDouble() || at < 0 ||
            at > std::numeric_limits<int>::max())
            continue;
        out.push_back({medium.toString(), static_cast<int>(at)});
    }
    return out;
}

QByteArray PositionStore::toJson(const std::vector<Entry> &entries)
{
    QJsonArray list;
    for (const Entry &e : entries)
        list.append(
            QJsonObject{{QStringLiteral("medium"), e.medium}, {QStringLiteral("ms"), e.ms}});
    return QJsonDocument(QJsonObject{{QStringLiteral("positions"), list}})
        .toJson(QJsonDocument::Compact);
}

QString PositionStore::DefaultFolder()
{
    const QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (QDir::isAbsolutePath(state))
        return QDir(state).filePath(QStringLiteral("morvane"));
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

QString PositionStore::filePath() const
{
    return QDir(folder_).filePath(QStringLiteral("positions.json"));
}

std::optional<int> PositionStore::position(const QString &medium) const
{
    const std::vector<Entry> entries = load(filePath());
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if (it->medium == medium)
            return it->ms;
    return std::nullopt;
}

bool PositionStore::remember(const QString &medium, int ms)
{
    std::vector<Entry> entries = load(filePath());
    drop(entries, medium);
    entries.push_back({medium, ms});
    constexpr auto cap = static_cast<std::size_t>(kMaxEntries);
    if (entries.size() > cap)
        entries.erase(entries.begin(), entries.end() - static_cast<std::ptrdiff_t>(cap));
    return save(folder_, filePath(), std::move(entries));
}

bool PositionStore::forget(const QString &medium)
{
    std::vector<Entry> entries = load(filePath());
    const std::size_t before = entries.size();
    drop(entries, medium);
    return entries.size() == before || save(folder_, filePath(), std::move(entries));
}

} // namespace morvane

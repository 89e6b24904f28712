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

// What was at the name: the entries (oldest first) of a file read or missing, a file that reads
// but holds no positions list, or one that could not be read at all.
struct Loaded
{
    enum class State { Read, Damaged, Unreadable } state = State::Read;
    std::vector<Entry> entries;
};

Loaded load(const QString &path)
{
    // Read without blocking: a pipe in its place must not hold the window still.
    const SmallFile file = ReadSmallFile(path, PositionStore::kMaxFileBytes);
    if (file.status == SmallFile::Status::Missing)
        return {};
    if (!file.read())
        return {Loaded::State::Unreadable, {}};
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.bytes, &error);
    const QJsonValue list = doc.object().value(QStringLiteral("positions"));
    if (error.error != QJsonParseError::NoError || !doc.isObject() ||
        !(list.isArray() || list.isUndefined()))
        return {Loaded::State::Damaged, {}};
    return {Loaded::State::Read, PositionStore::fromJson(file.bytes)};
}

// The entries a save may start from: nothing when the file could not be read (it is never
// replaced then), none after a damaged file, which is kept aside as "positions.json.bad".
std::optional<std::vector<Entry>> loadForSave(const QString &path)
{
    Loaded loaded = load(path);
    switch (loaded.state) {
    case Loaded::State::Read:
        return std::move(loaded.entries);
    case Loaded::State::Damaged:
        if (MoveAside(path))
            return std::nullopt;
        return std::vector<Entry>();
    case Loaded::State::Unreadable:
        break;
    }
    return std::nullopt;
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
    const std::vector<Entry> entries = load(filePath()).entries;
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if (it->medium == medium)
            return it->ms;
    return std::nullopt;
}

std::vector<PositionStore::Entry> PositionStore::entries() const
{
    return load(filePath()).entries;
}

bool PositionStore::remember(const QString &medium, int ms)
{
    std::optional<std::vector<Entry>> loaded = loadForSave(filePath());
    if (!loaded)
        return false;
    std::vector<Entry> entries = std::move(*loaded);
    drop(entries, medium);
    entries.push_back({medium, ms});
    constexpr auto cap = static_cast<std::size_t>(kMaxEntries);
    if (entries.size() > cap)
        entries.erase(entries.begin(), entries.end() - static_cast<std::ptrdiff_t>(cap));
    return save(folder_, filePath(), std::move(entries));
}

bool PositionStore::forget(const QString &medium)
{
    Loaded loaded = load(filePath());
    if (loaded.state == Loaded::State::Unreadable)
        return false;
    // A damaged file holds nothing to forget: it stays until the next remember().
    std::vector<Entry> entries = std::move(loaded.entries);
    const std::size_t before = entries.size();
    drop(entries, medium);
    return entries.size() == before || save(folder_, filePath(), std::move(entries));
}

} // namespace morvane

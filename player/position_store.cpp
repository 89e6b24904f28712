/*
 * Remembers playback positions as a JSON list whose order is the age of the entries. Nothing is
 * cached here: lookups read and filter the file's list, while changes read it, edit it and write
 * it back whole through file_. entriesOf() and listOf() are the two ends of that path and also
 * serve the text conversions, so a file and a text obey the same rules for what counts as an
 * entry.
 */
#include "player/position_store.h"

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

// What a list of the file holds: what is not an entry this program writes is skipped one by one.
std::vector<Entry> entriesOf(const QJsonArray &list)
{
    std::vector<Entry> out;
    for (const QJsonValue &v : list) {
        const QJsonObject o = v.toObject();
        const QJsonValue medium = o.value(QStringLiteral("medium"));
        const QJsonValue ms = o.value(QStringLiteral("ms"));
        // Anything but a number becomes -1 and fails the test below. The upper bound must be
        // checked before the cast, since a double beyond int's range has no defined conversion; a
        // fraction is cut, so 1500.7 becomes 1500.
        const double at = ms.toDouble(-1);
        if (!medium.isString() || medium.toString().isEmpty() || !ms.isDouble() || at < 0 ||
            at > std::numeric_limits<int>::max())
            continue;
        out.push_back({medium.toString(), static_cast<int>(at)});
    }
    return out;
}

QJsonArray listOf(const std::vector<Entry> &entries)
{
    QJsonArray list;
    for (const Entry &e : entries)
        list.append(
            QJsonObject{{QStringLiteral("medium"), e.medium}, {QStringLiteral("ms"), e.ms}});
    return list;
}

// Takes out every match, so a medium that stands twice in the file is there once after remember().
void drop(std::vector<Entry> &entries, const QString &medium)
{
    std::erase_if(entries, [&medium](const Entry &e) { return e.medium == medium; });
}

} // namespace

PositionStore::PositionStore(QString folder)
    : file_(std::move(folder), QStringLiteral("positions.json"), QStringLiteral("positions"),
            kMaxFileBytes)
{
}

std::vector<PositionStore::Entry> PositionStore::fromJson(const QByteArray &text)
{
    return entriesOf(
        QJsonDocument::fromJson(text).object().value(QStringLiteral("positions")).toArray());
}

QByteArray PositionStore::toJson(const std::vector<Entry> &entries)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("positions"), listOf(entries)}})
        .toJson(QJsonDocument::Compact);
}

QString PositionStore::DefaultFolder()
{
    const QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative or unset value fails this test and falls through to Qt's folder.
    if (QDir::isAbsolutePath(state))
        return QDir(state).filePath(QStringLiteral("morvane"));
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

QString PositionStore::filePath() const
{
    return file_.filePath();
}

std::optional<int> PositionStore::position(const QString &medium) const
{
    const std::vector<Entry> all = entries();
    // From the back, so that of two entries for one medium the later one wins.
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (it->medium == medium)
            return it->ms;
    return std::nullopt;
}

std::vector<PositionStore::Entry> PositionStore::entries() const
{
    return entriesOf(file_.read());
}

bool PositionStore::remember(const QString &medium, int ms)
{
    // Nothing when the file could not be read (it is never replaced then); none after a damaged
    // file, which is kept aside as "positions.json.bad".
    const std::optional<QJsonArray> loaded = file_.readForSave();
    if (!loaded)
        return false;
    std::vector<Entry> entries = entriesOf(*loaded);
    // Dropping first and appending last moves a known medium to the newest place: A, B, C becomes
    // B, C, A. With 300 others kept, the list reaches 301 and the front one goes.
    drop(entries, medium);
    entries.push_back({medium, ms});
    constexpr auto cap = static_cast<std::size_t>(kMaxEntries);
    if (entries.size() > cap)
        entries.erase(entries.begin(), entries.end() - static_cast<std::ptrdiff_t>(cap));
    return file_.write(listOf(entries));
}

bool PositionStore::forget(const QString &medium)
{
    const StateList::Loaded loaded = file_.load();
    if (loaded.state == StateList::State::Unreadable)
        return false;
    // A damaged file holds nothing to forget: it stays until the next remember().
    std::vector<Entry> entries = entriesOf(loaded.list);
    const std::size_t before = entries.size();
    drop(entries, medium);
    // Nothing removed counts as success and spares the write; the size tells whether drop() found
    // a match.
    return entries.size() == before || file_.write(listOf(entries));
}

} // namespace morvane

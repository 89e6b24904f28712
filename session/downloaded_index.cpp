/*
 * Ties each downloaded file to its episode through a JSON list on disk. No list is held in memory:
 * a lookup reads the file through entries(), and record() reads, changes and writes it back in one
 * call.
 */
#include "session/downloaded_index.h"

#include <QDir>
#include <QJsonObject>

namespace morvane {

namespace {

const QString kAddress = QStringLiteral("address");
const QString kPath = QStringLiteral("path");
const QString kTitle = QStringLiteral("title");

} // namespace

DownloadedIndex::DownloadedIndex(const QString &folder)
    : file_(folder, QStringLiteral("downloads.json"), QStringLiteral("downloads"), kMaxFileBytes)
{
}

std::vector<DownloadedIndex::Entry> DownloadedIndex::entries() const
{
    std::vector<Entry> out;
    for (const QJsonValue &v : file_.read()) {
        const QJsonObject o = v.toObject();
        const QString address = o.value(kAddress).toString();
        const QString path = o.value(kPath).toString();
        // A missing or mistyped value arrives here as an empty string, so one damaged entry is
        // dropped without losing the rest.
        if (address.isEmpty() || !QDir::isAbsolutePath(path))
            continue;
        out.push_back({address, QDir::cleanPath(path), o.value(kTitle).toString()});
    }
    return out;
}

std::optional<DownloadedIndex::Entry> DownloadedIndex::forPath(const QString &path) const
{
    const QString clean = QDir::cleanPath(path);
    const std::vector<Entry> all = entries();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (it->path == clean)
            return *it;
    return std::nullopt;
}

bool DownloadedIndex::record(const Entry &entry)
{
    std::optional<QJsonArray> list = file_.readForSave();
    if (!list || entry.address.isEmpty() || !QDir::isAbsolutePath(entry.path))
        return false;
    const QString clean = QDir::cleanPath(entry.path);
    // Backwards, since removeAt() moves the later elements down and a rising index would step over
    // one after each removal.
    for (qsizetype i = list->size() - 1; i >= 0; --i)
        if (QDir::cleanPath(list->at(i).toObject().value(kPath).toString()) == clean)
            list->removeAt(i);
    list->append(QJsonObject{{kAddress, entry.address}, {kPath, clean}, {kTitle, entry.title}});
    // New entries go to the end, so with 500 kept the 501st pushes out the one recorded longest
    // ago.
    while (list->size() > kMaxEntries)
        list->removeFirst();
    return file_.write(std::move(*list));
}

} // namespace morvane

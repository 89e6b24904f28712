/*
 * Keeps the addresses as an ordered JSON array: both changes load it, take out every copy of the
 * address and, if something changed, write it back; markHeard appends the address before it
 * writes.
 */
#include "session/heard_store.h"

#include <QJsonValue>

namespace morvane {

namespace {

void drop(QJsonArray &list, const QString &address)
{
    // Runs from the back, so a removal does not shift an entry still to be looked at.
    for (qsizetype i = list.size() - 1; i >= 0; --i)
        if (list.at(i).toString() == address)
            list.removeAt(i);
}

} // namespace

HeardStore::HeardStore(const QString &folder)
    : file_(folder, QStringLiteral("heard.json"), QStringLiteral("heard"), kMaxFileBytes)
{
}

QSet<QString> HeardStore::heard() const
{
    QSet<QString> out;
    for (const QJsonValue &v : file_.read())
        if (v.isString() && !v.toString().isEmpty())
            out.insert(v.toString());
    return out;
}

bool HeardStore::markHeard(const QString &address)
{
    std::optional<QJsonArray> list = file_.readForSave();
    if (!list || address.isEmpty())
        return false;
    // Dropped first, so an address heard again moves to the young end and is not listed twice.
    drop(*list, address);
    list->append(address);
    while (list->size() > kMaxEntries)
        list->removeFirst();
    return file_.write(std::move(*list));
}

bool HeardStore::forget(const QString &address)
{
    std::optional<QJsonArray> list = file_.readForSave();
    if (!list)
        return false;
    const qsizetype before = list->size();
    drop(*list, address);
    // An address that was not listed counts as success, without a write.
    return list->size() == before || file_.write(std::move(*list));
}

} // namespace morvane

/*
 * Keeps one JSON array under one key in a file; load sorts what it finds into three states. A save
 * starts from readForSave, changes that list and hands it to write. The order matters because
 * write does not look at the old contents: without the first step it would replace a damaged file
 * that should be kept aside.
 */
#include "platform/state_list.h"

#include "platform/read_small_file.h"
#include "platform/replace_file.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

#include <utility>

namespace morvane {

StateList::StateList(QString folder, QString fileName, QString key, qint64 maxBytes)
    : folder_(std::move(folder)), fileName_(std::move(fileName)), key_(std::move(key)),
      maxBytes_(maxBytes)
{
}

QString StateList::filePath() const
{
    return QDir(folder_).filePath(fileName_);
}

StateList::Loaded StateList::load() const
{
    // A pipe in its place must not hold the window still.
    const SmallFile file = ReadSmallFile(filePath(), maxBytes_);
    if (file.status == SmallFile::Status::Missing)
        return {};
    if (!file.read())
        return {State::Unreadable, {}};
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.bytes, &error);
    const QJsonValue list = doc.object().value(key_);
    // An object without the key is an empty list, but a zero-byte file or another type under the
    // key is Damaged.
    if (error.error != QJsonParseError::NoError || !doc.isObject() ||
        !(list.isArray() || list.isUndefined()))
        return {State::Damaged, {}};
    return {State::Read, list.toArray()};
}

std::optional<QJsonArray> StateList::readForSave() const
{
    auto [state, list] = load();
    switch (state) {
    case State::Read:
        return std::move(list);
    case State::Damaged:
        // Kept aside once; when even that fails, the file stays as it is.
        if (MoveAside(filePath()))
            return std::nullopt;
        return QJsonArray();
    case State::Unreadable:
        break;
    }
    return std::nullopt;
}

bool StateList::write(QJsonArray list) const
{
    const auto text = [this, &list] {
        return QJsonDocument(QJsonObject{{key_, list}}).toJson(QJsonDocument::Compact);
    };
    QByteArray bytes = text();
    // Stops at one entry: if that alone is too long, write fails and the file on disk stays
    // untouched.
    while (bytes.size() > maxBytes_ && list.size() > 1) {
        list.removeFirst();
        bytes = text();
    }
    if (bytes.size() > maxBytes_ || !QDir().mkpath(folder_))
        return false;
    return !ReplaceFile(filePath(), bytes);
}

} // namespace morvane

#pragma once

#include <QJsonArray>
#include <QString>

#include <optional>

namespace morvane {

// A small JSON file (of the state folder) that holds one list under one key, read and written as
// the kept places are: read without blocking and only when it is a regular file within its
// size; one that reads but holds no such list is moved aside as "<name>.bad" by the next save;
// one that could not be read counts as empty and is never written over.
class StateList
{
public:
    StateList(QString folder, QString fileName, QString key, qint64 maxBytes);

    QString filePath() const;
    // What was at the name: a file read or missing (with its list), one that reads but holds no
    // such list, or one that could not be read at all.
    enum class State { Read, Damaged, Unreadable };
    struct Loaded
    {
        State state = State::Read;
        QJsonArray list;
    };
    Loaded load() const;
    // What the file holds, oldest first; empty when it is missing, damaged or unreadable.
    QJsonArray read() const { return load().list; }
    // The list a save may start from: none when the file could not be read (it is kept then),
    // an empty one after a damaged file, which is moved aside first.
    std::optional<QJsonArray> readForSave() const;
    // Writes `list` atomically, dropping its oldest entries while the file would pass maxBytes.
    bool write(QJsonArray list) const;

private:
    QString folder_;
    QString fileName_;
    QString key_;
    qint64 maxBytes_;
};

} // namespace morvane

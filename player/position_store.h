#pragma once

#include "platform/state_list.h"

#include <QString>
#include <optional>
#include <vector>

namespace morvane {

// Where each episode was left: one position per address or file path, in a small file of the
// user's state folder (not the settings file), the most recently remembered last. The file is
// read and written at each call, so two running copies of the program do not undo each other.
// A file that cannot be read (an error, anything that is no regular file, one too large) counts
// as empty and is never replaced; one that reads but holds no list of positions is moved aside
// as "positions.json.bad" by the next remember(), which starts a fresh one.
class PositionStore
{
public:
    static constexpr int kMaxEntries = 300; // beyond it the oldest go
    static constexpr qint64 kMaxFileBytes = 1024 * 1024;

    // One remembered position, as the file holds it.
    struct Entry
    {
        QString medium;
        int ms = 0;
        bool operator==(const Entry &) const = default;
    };

    explicit PositionStore(QString folder);

    // $XDG_STATE_HOME/morvane when that is set, otherwise the application's local data folder.
    static QString DefaultFolder();

    QString filePath() const;
    std::optional<int> position(const QString &medium) const;
    // Every kept place, oldest first, in one read.
    std::vector<Entry> entries() const;
    // Both write the file at once, atomically, dropping the oldest entries while it would be
    // larger than kMaxFileBytes; false when it could not be read or written (the file then
    // holds what it held).
    bool remember(const QString &medium, int ms);
    bool forget(const QString &medium);

    // The file's text for `entries`, oldest first, and the entries in such a text: what is not
    // an entry this program writes is skipped one by one.
    static QByteArray toJson(const std::vector<Entry> &entries);
    static std::vector<Entry> fromJson(const QByteArray &text);

private:
    StateList file_;
};

} // namespace morvane

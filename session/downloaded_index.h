#pragma once

#include "platform/state_list.h"

#include <QString>

#include <optional>
#include <vector>

namespace morvane {

// Which episode each downloaded file holds: its address, the file's path and the episode's
// title, in "downloads.json" beside the kept places, the latest download last. A file played
// later is known by it as that episode (its title, its place, whether it was heard).
class DownloadedIndex
{
public:
    static constexpr int kMaxEntries = 500;
    static constexpr qint64 kMaxFileBytes = 1024 * 1024;

    struct Entry
    {
        QString address;
        QString path; // absolute
        QString title;
        bool operator==(const Entry &) const = default;
    };

    explicit DownloadedIndex(const QString &folder);

    QString filePath() const { return file_.filePath(); }
    // Oldest first; entries not of this program's form are skipped.
    std::vector<Entry> entries() const;
    // The latest entry for that path, compared as written after cleaning.
    std::optional<Entry> forPath(const QString &path) const;
    // One entry per path: a new download to the same file replaces the old one.
    bool record(const Entry &entry);

private:
    StateList file_;
};

} // namespace morvane

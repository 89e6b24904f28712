#pragma once

#include "platform/state_list.h"

#include <QSet>
#include <QString>

namespace morvane {

// The episodes played to the end (to within the last 30 s), by address, in "heard.json" beside
// the kept places; the most recently heard last, the oldest dropped beyond kMaxEntries. Read and
// written at each call, as the places are, so two running copies do not undo each other.
class HeardStore
{
public:
    static constexpr int kMaxEntries = 2000;
    static constexpr qint64 kMaxFileBytes = 512 * 1024;

    explicit HeardStore(const QString &folder);

    QString filePath() const { return file_.filePath(); }
    QSet<QString> heard() const;
    // False when the file could not be read or written; it then holds what it held.
    bool markHeard(const QString &address);
    bool forget(const QString &address);

private:
    StateList file_;
};

} // namespace morvane

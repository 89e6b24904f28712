#pragma once

#include "feed/rss_item.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <functional>

namespace morvane {

// What the start-up feed's helper process hands back over its pipe: the episodes and the list's
// titles, or the failure to show, and in either case the cookies the answer set.
struct FeedMessage
{
    enum class Kind : unsigned char {
        Parsed = 1, // items and titles hold the feed
        Empty = 2,  // the answer had no text: the list keeps what it holds
        Failed = 3, // error holds the text the user sees
    };
    Kind kind = Kind::Empty;
    QByteArray cookies; // the cookie store in Netscape lines, one per line
    QString error;
    RSSItems items;
    QStringList titles;
};

// Comes first, as soon as the writer knows it: how many bytes the records' texts may need. The
// reader makes that much memory ready while the writer still parses (fresh memory is slow to
// come by), and takes it for the texts if they fit. 0: no guess.
bool WriteFeedHint(int fd, std::uint64_t textBytes);

// Writes `message` to `fd` as a few length-prefixed blocks, after the hint; false when the pipe
// broke.
bool WriteFeedMessage(int fd, const FeedMessage &message);

// Fills exactly `size` bytes at `to`, or returns false.
using ReadExactly = std::function<bool(char *to, qsizetype size)>;

// Reads a message WriteFeedMessage wrote. The records' texts and the titles are slices of one
// buffer each, as a parsed feed's texts are. False, with `message` untouched, for anything cut
// short or inconsistent.
bool ReadFeedMessage(const ReadExactly &read, FeedMessage &message);

// ReadFeedMessage from a descriptor; false too when the message is not whole by `deadline`.
bool ReadFeedMessage(int fd, std::chrono::steady_clock::time_point deadline,
                     FeedMessage &message);

} // namespace morvane

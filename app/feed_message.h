#pragma once

#include "feed/rss_item.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <chrono>
#include <cstdint>
#include <sys/uio.h> // iovec
#include <vector>

namespace morvane {

// What the start-up feed's helper process hands back: the episodes, or the failure to show, and
// in either case the cookies the answer set. The list's titles are made by the program, which
// has a processor to spare by then.
struct FeedMessage
{
    enum class Kind : unsigned char {
        Parsed = 1, // items hold the feed
        Empty = 2,  // the answer had no text: the list keeps what it holds
        Failed = 3, // error holds the text the user sees
    };
    Kind kind = Kind::Empty;
    QByteArray cookies; // the cookie store in Netscape lines, one per line
    QString error;
    RSSItems items;
};

// A message laid out as a few length-prefixed blocks, each starting on 8 bytes, whose pieces
// stay where they are until they are copied out: the texts, the records' rows, the cookies, the
// error. The message must outlive the writer.
//
// The texts' block may begin with texts already in place: `placed` is what the destination
// holds from kPlacedAt on, such as a decoded feed its records are views of. Records' texts
// that lie in it with their NUL are not copied; copyTo leaves those bytes as they are.
class FeedMessageWriter
{
public:
    static constexpr std::size_t kPlacedAt = 24; // the header and the texts' size
    explicit FeedMessageWriter(const FeedMessage &message, QByteArrayView placed = {});

    // False for a message too large to lay out (no block may pass 512 MiB).
    bool valid() const { return valid_; }
    std::uint64_t size() const { return size_; }
    // Writes the message's size() bytes at `to`, all but the placed ones.
    void copyTo(char *to) const;

    // The layout's fixed parts, as they lie in the message.
    struct Header
    {
        std::uint32_t magic;
        std::uint8_t kind;
        std::uint8_t pad[3];
        std::uint32_t count; // records
        std::uint32_t reserved;
    };
    struct Row // where one record's five texts lie in the texts' block
    {
        std::uint32_t offset[5];
        std::uint32_t size[5];
        std::int32_t year, month, day;
    };

private:
    void add(const void *data, std::size_t size);
    void addBlock(const std::uint64_t &size);
    void endBlock();

    bool valid_ = true;
    Header header_{};
    std::uint64_t blockSizes_[4] = {};
    QByteArray error_;
    std::vector<Row> rows_;
    std::vector<iovec> pieces_;
    std::uint64_t size_ = 0;
};

class SharedRegion;

// Reads a message a FeedMessageWriter laid out in `region` (which starts on 8 bytes) without
// copying the records' texts: they are slices of the region (see SharedRegion).
// False, with `message` untouched, for anything cut short or inconsistent.
bool ReadFeedMessage(SharedRegion &region, FeedMessage &message);

// Reads exactly `size` bytes from `fd`; false at its end, on an error, or when they are not all
// in by `deadline`.
bool ReadWithin(int fd, char *to, qsizetype size, std::chrono::steady_clock::time_point deadline);

} // namespace morvane

/*
 * Lays out a FeedMessage as one flat run of bytes and reads it back. The writer's constructor only
 * gathers pointers and lengths, so the size is known before copyTo writes anything.
 * ReadFeedMessage checks every block and row before it takes the first slice of the region. Both
 * sides must agree on Header, Row and the order of the blocks: texts, rows, cookies, error.
 * ReadWithin stands apart and fills a buffer from a descriptor against a deadline.
 */
#include "app/feed_message.h"

#include "app/shared_region.h"
#include "platform/fresh_memory.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <poll.h>
#include <unistd.h>

namespace morvane {

namespace {

constexpr std::uint32_t kMagic = 0x3446564d; // "MVF4"
// No block of a message from a feed within the HTTP client's cap comes near this.
constexpr std::uint64_t kMaxBlock = 512u << 20;
// Padding is at most seven bytes, so these are enough for any block.
constexpr char kZeros[8] = {};

// Rounds up to a multiple of 8: 13 gives 20 & ~7 = 16, and 16 stays 16.
constexpr std::uint64_t padded(std::uint64_t bytes)
{
    return (bytes + 7) & ~std::uint64_t(7);
}

// The message, read front to back.
class Cursor
{
public:
    explicit Cursor(QByteArrayView all) : all_(all) {}

    bool take(void *to, qsizetype size)
    {
        // Compared with what is left, so no sum of at_ and size can overflow.
        if (size > all_.size() - at_)
            return false;
        std::memcpy(to, all_.data() + at_, static_cast<std::size_t>(size));
        at_ += size;
        return true;
    }

    // A block of whole `unit`s; `offset` is where it starts in the message.
    bool block(qsizetype unit, QByteArrayView &bytes, qsizetype &offset)
    {
        std::uint64_t size = 0;
        // The cap is tested before padded() is called: a size of 2^64 - 1 would wrap to 0 there
        // and seem to fit.
        if (!take(&size, sizeof size) || size > kMaxBlock || size % std::uint64_t(unit) != 0 ||
            padded(size) > std::uint64_t(all_.size() - at_))
            return false;
        offset = at_;
        bytes = all_.sliced(at_, qsizetype(size));
        at_ += qsizetype(padded(size));
        return true;
    }

private:
    QByteArrayView all_;
    qsizetype at_ = 0;
};

// Whether [offset, offset + size) lies in `block` and is followed there by a NUL, as an array's
// own data is.
bool textFits(QByteArrayView block, std::uint32_t offset, std::uint32_t size)
{
    // Added in 64 bits, so the sum cannot wrap. The end must lie inside the block to leave room
    // for the NUL: in a block of 6 bytes a text of 5 at offset 0 fits, one of 6 does not.
    const auto end = static_cast<std::uint64_t>(offset) + size;
    return end < static_cast<std::uint64_t>(block.size()) && block[qsizetype(end)] == '\0';
}

} // namespace

void FeedMessageWriter::add(const void *data, std::size_t size)
{
    if (size > 0)
        pieces_.push_back({const_cast<void *>(data), size});
    size_ += size;
}

// The piece points at the caller's variable, so a temporary must not be passed: it would be gone
// by the time of copyTo. The sizes are kept in blockSizes_ for this.
void FeedMessageWriter::addBlock(const std::uint64_t &size)
{
    add(&size, sizeof size);
}

// Padding the total pads the block too, because the header (16 bytes) and each size field (8)
// leave every block starting on a multiple of 8.
void FeedMessageWriter::endBlock()
{
    add(kZeros, padded(size_) - size_);
}

FeedMessageWriter::FeedMessageWriter(const FeedMessage &message, QByteArrayView placed)
    : error_(message.error.toUtf8())
{
    header_.magic = kMagic;
    header_.kind = static_cast<std::uint8_t>(message.kind);
    const bool parsed = message.kind == FeedMessage::Kind::Parsed;
    if (parsed && message.items.size() > std::numeric_limits<std::uint32_t>::max()) {
        // Returning early leaves no pieces and a size of 0, so valid() has to be asked before the
        // writer is used.
        valid_ = false;
        return;
    }
    const std::size_t count = parsed ? message.items.size() : 0;
    header_.count = static_cast<std::uint32_t>(count);

    // Each text goes with the NUL that ends every array's data. Texts that lie in `placed`
    // with their NUL are where they are already; the others follow it.
    rows_.resize(count);
    std::vector<iovec> texts;
    // Offsets count from the start of the texts' block, so copied texts begin behind the placed
    // bytes.
    std::uint64_t textSize = static_cast<std::uint64_t>(placed.size());
    const char *const placedEnd = placed.data() + placed.size();
    for (std::size_t i = 0; i < count; ++i) {
        const RSSItem &item = message.items[i];
        Row &row = rows_[i];
        const QByteArray *fields[5] = {&item.title, &item.link, &item.description, &item.pubDate,
                                       &item.mp3Url};
        for (int t = 0; t < 5; ++t) {
            const QByteArray &field = *fields[t];
            const char *const data = field.constData();
            row.size[t] = static_cast<std::uint32_t>(field.size());
            // The strict comparison keeps the byte after the text inside `placed` as well. With
            // 100 bytes placed, a text of 10 at 40 ends at 50 and keeps offset 40. That this byte
            // is a NUL is up to the caller here; textFits checks it on reading.
            if (!placed.isEmpty() && data >= placed.data() && data + field.size() < placedEnd) {
                row.offset[t] = static_cast<std::uint32_t>(data - placed.data());
                continue;
            }
            row.offset[t] = static_cast<std::uint32_t>(textSize);
            texts.push_back({const_cast<char *>(data), static_cast<std::size_t>(field.size()) + 1});
            textSize += static_cast<std::uint64_t>(field.size()) + 1;
        }
        row.year = item.year;
        row.month = item.month;
        row.day = item.day;
        // This also covers the 32-bit casts above: an offset or size too large for them means that
        // textSize is past the cap.
        if (textSize > kMaxBlock) {
            valid_ = false;
            return;
        }
    }
    blockSizes_[0] = textSize;
    blockSizes_[1] = rows_.size() * sizeof(Row);
    blockSizes_[2] = static_cast<std::uint64_t>(message.cookies.size());
    blockSizes_[3] = static_cast<std::uint64_t>(error_.size());

    pieces_.reserve(texts.size() + 12);
    add(&header_, sizeof header_);
    addBlock(blockSizes_[0]);
    if (!placed.isEmpty()) {
        // A null base marks a gap that copyTo steps over. It still counts in size_, so that the
        // padding and the later blocks land where they should.
        pieces_.push_back({nullptr, static_cast<std::size_t>(placed.size())}); // in place
        size_ += static_cast<std::uint64_t>(placed.size());
    }
    for (const iovec &piece : texts)
        add(piece.iov_base, piece.iov_len);
    endBlock();
    addBlock(blockSizes_[1]);
    add(rows_.data(), blockSizes_[1]);
    endBlock();
    addBlock(blockSizes_[2]);
    add(message.cookies.constData(), blockSizes_[2]);
    endBlock();
    addBlock(blockSizes_[3]);
    add(error_.constData(), blockSizes_[3]);
    endBlock();
}

void FeedMessageWriter::copyTo(char *to) const
{
    for (const iovec &piece : pieces_) {
        if (piece.iov_base)
            std::memcpy(to, piece.iov_base, piece.iov_len);
        to += piece.iov_len;
    }
}

bool ReadFeedMessage(SharedRegion &region, FeedMessage &message)
{
    using Header = FeedMessageWriter::Header;
    using Row = FeedMessageWriter::Row;
    static_assert(sizeof(Header) % 8 == 0 && sizeof(Header) + 8 == FeedMessageWriter::kPlacedAt);
    Cursor cursor(region.bytes());
    Header header;
    if (!cursor.take(&header, sizeof header) || header.magic != kMagic)
        return false;
    FeedMessage m;
    switch (header.kind) {
    case static_cast<std::uint8_t>(FeedMessage::Kind::Parsed):
    case static_cast<std::uint8_t>(FeedMessage::Kind::Empty):
    case static_cast<std::uint8_t>(FeedMessage::Kind::Failed):
        m.kind = static_cast<FeedMessage::Kind>(header.kind);
        break;
    default:
        return false;
    }
    QByteArrayView cookies, error, text, table;
    qsizetype at = 0, textAt = 0;
    if (!cursor.block(1, text, textAt) || !cursor.block(sizeof(Row), table, at) ||
        !cursor.block(1, cookies, at) || !cursor.block(1, error, at))
        return false;
    // The count is given twice and must agree: 3 records need 3 * 52 = 156 bytes. With a larger
    // count the loops below would read past the table.
    if (static_cast<std::uint64_t>(table.size()) !=
        static_cast<std::uint64_t>(header.count) * sizeof(Row))
        return false;
    // Copied out, since the bytes of the table may not be read as a Row through a cast pointer.
    const auto rowAt = [&table](std::size_t i) {
        Row row;
        std::memcpy(&row, table.data() + i * sizeof row, sizeof row);
        return row;
    };
    // The first pass only checks the rows and counts the texts that are not empty. The slices of
    // the second pass rely on these checks and make none of their own.
    qsizetype texts = 0;
    for (std::size_t i = 0; i < header.count; ++i) {
        const Row row = rowAt(i);
        for (int t = 0; t < 5; ++t) {
            if (!textFits(text, row.offset[t], row.size[t]))
                return false;
            texts += row.size[t] > 0 ? 1 : 0;
        }
    }
    if (texts > std::numeric_limits<int>::max() / 2)
        return false;
    m.cookies = cookies.toByteArray();
    m.error = QString::fromUtf8(error);
    // Reserved first, so data() is already the memory that the second pass fills.
    m.items.reserve(header.count);
    MakePagesReady(m.items.data(), header.count * sizeof(RSSItem));
    region.shareWith(texts);
    for (std::size_t i = 0; i < header.count; ++i) {
        const Row row = rowAt(i);
        // Offsets in a row count from the texts' block, those of the region from its start: with
        // textAt 24, offset 100 is byte 124.
        const auto slice = [&](int t) { return region.bytesAt(textAt + row.offset[t], row.size[t]); };
        RSSItem &item = m.items.emplace_back();
        item.title = slice(0);
        item.link = slice(1);
        item.description = slice(2);
        item.pubDate = slice(3);
        item.mp3Url = slice(4);
        item.year = row.year;
        item.month = row.month;
        item.day = row.day;
    }
    message = std::move(m);
    return true;
}

bool ReadWithin(int fd, char *to, qsizetype size, std::chrono::steady_clock::time_point deadline)
{
    while (size > 0) {
        // Rounded up, so a last 0.3 ms counts as 1 and is still waited for.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd ready{fd, POLLIN, 0};
        // The cap keeps the wait within an int; a later deadline just takes more rounds.
        const int polled =
            poll(&ready, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 60000)));
        if (polled < 0 && errno != EINTR)
            return false;
        if (polled <= 0)
            continue; // the deadline is looked at again
        const ssize_t n = ::read(fd, to, static_cast<std::size_t>(size));
        if (n < 0 && errno == EINTR)
            continue;
        // Zero is the end of the input, a failure here because bytes are still wanted. Those
        // already read stay in the buffer.
        if (n <= 0)
            return false;
        to += n;
        size -= n;
    }
    return true;
}

} // namespace morvane

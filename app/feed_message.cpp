#include "app/feed_message.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>
#include <climits>
#include <poll.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

namespace morvane {

namespace {

constexpr std::uint32_t kMagic = 0x3146564d; // "MVF1"
// No block of a message from a feed within the HTTP client's cap comes near this.
constexpr std::uint64_t kMaxBlock = 512u << 20;
// Nor does a sound guess of the texts' size (half as much again as a body at the cap).
constexpr std::uint64_t kMaxHint = 64u << 20;

struct Header
{
    std::uint32_t magic = kMagic;
    std::uint8_t kind = 0;
    std::uint8_t pad[3] = {};
    std::uint32_t count = 0; // records
    std::uint32_t reserved = 0;
};

// Where one record's texts lie: five in the text block, the title in the titles block.
struct Row
{
    std::array<std::uint32_t, 5> offset;
    std::array<std::uint32_t, 5> size;
    std::uint32_t titleOffset;
    std::uint32_t titleSize;
    std::int32_t year, month, day;
};

bool writeAll(int fd, const void *data, std::size_t size)
{
    const auto *p = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool writeAll(int fd, std::vector<iovec> &pieces)
{
    iovec *next = pieces.data();
    std::size_t left = pieces.size();
    while (left > 0) {
        const int batch = static_cast<int>(std::min<std::size_t>(left, IOV_MAX));
        ssize_t n = ::writev(fd, next, batch);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        // Past what went out; a piece written in part goes on from where it stopped.
        while (left > 0 && static_cast<std::size_t>(n) >= next->iov_len) {
            n -= static_cast<ssize_t>(next->iov_len);
            ++next;
            --left;
        }
        if (n > 0) {
            next->iov_base = static_cast<char *>(next->iov_base) + n;
            next->iov_len -= static_cast<std::size_t>(n);
        }
    }
    return true;
}

bool writeBlock(int fd, const void *data, std::uint64_t size)
{
    return writeAll(fd, &size, sizeof size) && writeAll(fd, data, size);
}

// A long feed's buffers are fresh memory: their pages are made in one call rather than one
// fault at a time.
void prefault(void *data, std::size_t bytes)
{
    constexpr std::size_t kManyPages = 256 << 10;
    if (bytes < kManyPages)
        return;
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto first = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
    const auto last = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(page - 1);
    if (last > first)
        madvise(reinterpret_cast<void *>(first), last - first, MADV_POPULATE_WRITE);
}

template <typename Array> bool readBlock(const ReadExactly &read, Array &block, qsizetype unit)
{
    std::uint64_t bytes = 0;
    if (!read(reinterpret_cast<char *>(&bytes), sizeof bytes) || bytes > kMaxBlock ||
        bytes % static_cast<std::uint64_t>(unit) != 0)
        return false;
    block = Array(static_cast<qsizetype>(bytes) / unit, Qt::Uninitialized);
    if (bytes == 0)
        return true;
    char *const to = reinterpret_cast<char *>(block.data());
    prefault(to, bytes);
    return read(to, static_cast<qsizetype>(bytes));
}

// The texts' block, into `room` when they fit there; what they leave of it is given back.
bool readTexts(const ReadExactly &read, QByteArray &room, QByteArray &text)
{
    std::uint64_t bytes = 0;
    if (!read(reinterpret_cast<char *>(&bytes), sizeof bytes) || bytes > kMaxBlock)
        return false;
    if (bytes == 0 || bytes > static_cast<std::uint64_t>(room.size())) {
        text = QByteArray(static_cast<qsizetype>(bytes), Qt::Uninitialized);
        prefault(text.data(), static_cast<std::size_t>(bytes));
    } else {
        text = std::move(room);
        text.resize(static_cast<qsizetype>(bytes));
        text.squeeze();
    }
    return bytes == 0 || read(text.data(), static_cast<qsizetype>(bytes));
}

// Whether [offset, offset + size) lies in `block` and ends with a NUL, as an array's own data
// does.
template <typename Array> bool sliceFits(const Array &block, std::uint32_t offset, std::uint32_t size)
{
    const auto end = static_cast<std::uint64_t>(offset) + size;
    return end < static_cast<std::uint64_t>(block.size()) &&
           block.constData()[end] == typename Array::value_type(0);
}

// A text of `block` that shares its buffer: one allocation for all the records' texts. The
// caller took the buffer's reference for it (see takeReferences).
template <typename Array> Array sliceOf(Array &block, std::uint32_t offset, std::uint32_t size)
{
    auto &d = block.data_ptr();
    if (size == 0)
        return Array(block.constData() + offset, 0);
    return Array(typename Array::DataPointer(d.d_ptr(), d.data() + offset, size));
}

// References on `block`'s buffer for `count` slices at once, rather than one atomic step each.
template <typename Array> void takeReferences(Array &block, qsizetype count)
{
    if (count > 0)
        block.data_ptr().d_ptr()->ref_.fetchAndAddRelaxed(static_cast<int>(count));
}

} // namespace

bool WriteFeedHint(int fd, std::uint64_t textBytes)
{
    return writeAll(fd, &textBytes, sizeof textBytes);
}

bool WriteFeedMessage(int fd, const FeedMessage &message)
{
    const QByteArray error = message.error.toUtf8();
    Header header;
    header.kind = static_cast<std::uint8_t>(message.kind);
    const bool parsed = message.kind == FeedMessage::Kind::Parsed;
    if (parsed && (message.items.size() != static_cast<std::size_t>(message.titles.size()) ||
                   message.items.size() > std::numeric_limits<std::uint32_t>::max()))
        return false;
    const std::size_t count = parsed ? message.items.size() : 0;
    header.count = static_cast<std::uint32_t>(count);

    // The texts go out from where they are, each with the NUL that ends every array's data: a
    // long feed is not copied into a message first.
    std::vector<Row> rows(count);
    std::vector<iovec> texts, titles;
    texts.reserve(5 * count);
    titles.reserve(count);
    std::uint64_t textSize = 0, titlesSize = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const RSSItem &item = message.items[i];
        Row &row = rows[i];
        const QByteArray *fields[5] = {&item.title, &item.link, &item.description, &item.pubDate,
                                       &item.mp3Url};
        for (int t = 0; t < 5; ++t) {
            const QByteArray &field = *fields[t];
            row.offset[t] = static_cast<std::uint32_t>(textSize);
            row.size[t] = static_cast<std::uint32_t>(field.size());
            texts.push_back({const_cast<char *>(field.constData()),
                             static_cast<std::size_t>(field.size()) + 1});
            textSize += static_cast<std::uint64_t>(field.size()) + 1;
        }
        const QString &title = message.titles[static_cast<qsizetype>(i)];
        row.titleOffset = static_cast<std::uint32_t>(titlesSize);
        row.titleSize = static_cast<std::uint32_t>(title.size());
        titles.push_back({const_cast<QChar *>(title.constData()),
                          2 * (static_cast<std::size_t>(title.size()) + 1)});
        titlesSize += static_cast<std::uint64_t>(title.size()) + 1;
        row.year = item.year;
        row.month = item.month;
        row.day = item.day;
        if (textSize > kMaxBlock || 2 * titlesSize > kMaxBlock)
            return false;
    }
    titlesSize *= 2;
    return writeAll(fd, &header, sizeof header) &&
           writeBlock(fd, message.cookies.constData(), message.cookies.size()) &&
           writeBlock(fd, error.constData(), error.size()) &&
           writeAll(fd, &textSize, sizeof textSize) && writeAll(fd, texts) &&
           writeBlock(fd, rows.data(), rows.size() * sizeof(Row)) &&
           writeAll(fd, &titlesSize, sizeof titlesSize) && writeAll(fd, titles);
}

bool ReadFeedMessage(const ReadExactly &read, FeedMessage &message)
{
    std::uint64_t hint = 0;
    if (!read(reinterpret_cast<char *>(&hint), sizeof hint))
        return false;
    QByteArray room;
    if (hint > 0 && hint <= kMaxHint) {
        room = QByteArray(static_cast<qsizetype>(hint), Qt::Uninitialized);
        prefault(room.data(), static_cast<std::size_t>(hint));
    }
    Header header;
    if (!read(reinterpret_cast<char *>(&header), sizeof header) || header.magic != kMagic)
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
    QByteArray error, text, table;
    QString titles;
    if (!readBlock(read, m.cookies, 1) || !readBlock(read, error, 1) ||
        !readTexts(read, room, text) || !readBlock(read, table, 1) || !readBlock(read, titles, 2))
        return false;
    if (static_cast<std::uint64_t>(table.size()) !=
        static_cast<std::uint64_t>(header.count) * sizeof(Row))
        return false;
    m.error = QString::fromUtf8(error);
    std::vector<Row> rows(header.count);
    if (!rows.empty())
        std::memcpy(rows.data(), table.constData(), static_cast<std::size_t>(table.size()));
    qsizetype texts = 0, titled = 0;
    for (const Row &row : rows) {
        for (int t = 0; t < 5; ++t) {
            if (!sliceFits(text, row.offset[t], row.size[t]))
                return false;
            texts += row.size[t] > 0 ? 1 : 0;
        }
        if (!sliceFits(titles, row.titleOffset, row.titleSize))
            return false;
        titled += row.titleSize > 0 ? 1 : 0;
    }
    if (texts > std::numeric_limits<int>::max() / 2 || titled > std::numeric_limits<int>::max() / 2)
        return false;
    takeReferences(text, texts);
    takeReferences(titles, titled);
    m.items.reserve(header.count);
    prefault(m.items.data(), header.count * sizeof(RSSItem));
    m.titles.reserve(header.count);
    prefault(m.titles.data(), header.count * sizeof(QString));
    for (const Row &row : rows) {
        RSSItem &item = m.items.emplace_back();
        item.title = sliceOf(text, row.offset[0], row.size[0]);
        item.link = sliceOf(text, row.offset[1], row.size[1]);
        item.description = sliceOf(text, row.offset[2], row.size[2]);
        item.pubDate = sliceOf(text, row.offset[3], row.size[3]);
        item.mp3Url = sliceOf(text, row.offset[4], row.size[4]);
        item.year = row.year;
        item.month = row.month;
        item.day = row.day;
        m.titles.append(sliceOf(titles, row.titleOffset, row.titleSize));
    }
    message = std::move(m);
    return true;
}

bool ReadFeedMessage(int fd, std::chrono::steady_clock::time_point deadline,
                     FeedMessage &message)
{
    const auto readExactly = [fd, deadline](char *to, qsizetype size) {
        while (size > 0) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            pollfd ready{fd, POLLIN, 0};
            const int polled =
                poll(&ready, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 60000)));
            if (polled < 0 && errno != EINTR)
                return false;
            if (polled <= 0)
                continue; // the deadline is looked at again
            const ssize_t n = ::read(fd, to, static_cast<std::size_t>(size));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            to += n;
            size -= n;
        }
        return true;
    };
    return ReadFeedMessage(readExactly, message);
}

} // namespace morvane

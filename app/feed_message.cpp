#include "app/feed_message.h"

#include "platform/fresh_memory.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <poll.h>
#include <unistd.h>

namespace morvane {

namespace {

constexpr std::uint32_t kMagic = 0x3146564d; // "MVF1"
// No block of a message from a feed within the HTTP client's cap comes near this.
constexpr std::uint64_t kMaxBlock = 512u << 20;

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
    MakePagesReady(to, bytes);
    return read(to, static_cast<qsizetype>(bytes));
}

// The texts' block, into `room` when they fit there; what they leave of it is given back.
bool readTexts(const ReadExactly &read, QByteArray &room, QByteArray &text)
{
    std::uint64_t bytes = 0;
    if (!read(reinterpret_cast<char *>(&bytes), sizeof bytes) || bytes > kMaxBlock)
        return false;
    if (bytes == 0 || bytes > static_cast<std::uint64_t>(room.size()) || !room.isDetached()) {
        text = QByteArray(static_cast<qsizetype>(bytes), Qt::Uninitialized);
        MakePagesReady(text.data(), static_cast<std::size_t>(bytes));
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

FeedMessageWriter::FeedMessageWriter(const FeedMessage &message)
    : error_(message.error.toUtf8())
{
    header_.magic = kMagic;
    header_.kind = static_cast<std::uint8_t>(message.kind);
    const bool parsed = message.kind == FeedMessage::Kind::Parsed;
    if (parsed && (message.items.size() != static_cast<std::size_t>(message.titles.size()) ||
                   message.items.size() > std::numeric_limits<std::uint32_t>::max())) {
        valid_ = false;
        return;
    }
    const std::size_t count = parsed ? message.items.size() : 0;
    header_.count = static_cast<std::uint32_t>(count);

    // Each text goes with the NUL that ends every array's data.
    rows_.resize(count);
    std::vector<iovec> texts, titles;
    texts.reserve(5 * count);
    titles.reserve(count);
    std::uint64_t textSize = 0, titleUnits = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const RSSItem &item = message.items[i];
        Row &row = rows_[i];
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
        row.titleOffset = static_cast<std::uint32_t>(titleUnits);
        row.titleSize = static_cast<std::uint32_t>(title.size());
        titles.push_back({const_cast<QChar *>(title.constData()),
                          2 * (static_cast<std::size_t>(title.size()) + 1)});
        titleUnits += static_cast<std::uint64_t>(title.size()) + 1;
        row.year = item.year;
        row.month = item.month;
        row.day = item.day;
        if (textSize > kMaxBlock || 2 * titleUnits > kMaxBlock) {
            valid_ = false;
            return;
        }
    }
    blockSizes_[0] = static_cast<std::uint64_t>(message.cookies.size());
    blockSizes_[1] = static_cast<std::uint64_t>(error_.size());
    blockSizes_[2] = textSize;
    blockSizes_[3] = rows_.size() * sizeof(Row);
    blockSizes_[4] = 2 * titleUnits;

    const auto add = [this](const void *data, std::size_t size) {
        if (size > 0)
            pieces_.push_back({const_cast<void *>(data), size});
        size_ += size;
    };
    pieces_.reserve(texts.size() + titles.size() + 11);
    add(&header_, sizeof header_);
    add(&blockSizes_[0], sizeof blockSizes_[0]);
    add(message.cookies.constData(), blockSizes_[0]);
    add(&blockSizes_[1], sizeof blockSizes_[1]);
    add(error_.constData(), blockSizes_[1]);
    add(&blockSizes_[2], sizeof blockSizes_[2]);
    for (const iovec &piece : texts)
        add(piece.iov_base, piece.iov_len);
    add(&blockSizes_[3], sizeof blockSizes_[3]);
    add(rows_.data(), blockSizes_[3]);
    add(&blockSizes_[4], sizeof blockSizes_[4]);
    for (const iovec &piece : titles)
        add(piece.iov_base, piece.iov_len);
}

void FeedMessageWriter::copyTo(char *to) const
{
    for (const iovec &piece : pieces_) {
        std::memcpy(to, piece.iov_base, piece.iov_len);
        to += piece.iov_len;
    }
}

bool ReadFeedMessage(const ReadExactly &read, FeedMessage &message, QByteArray room)
{
    using Header = FeedMessageWriter::Header;
    using Row = FeedMessageWriter::Row;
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
    MakePagesReady(m.items.data(), header.count * sizeof(RSSItem));
    m.titles.reserve(header.count);
    MakePagesReady(m.titles.data(), header.count * sizeof(QString));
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

ReadExactly ReadingFrom(QByteArrayView bytes)
{
    return [bytes, at = qsizetype(0)](char *to, qsizetype size) mutable {
        if (size < 0 || size > bytes.size() - at)
            return false;
        std::memcpy(to, bytes.data() + at, static_cast<std::size_t>(size));
        at += size;
        return true;
    };
}

bool ReadWithin(int fd, char *to, qsizetype size, std::chrono::steady_clock::time_point deadline)
{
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
}

} // namespace morvane

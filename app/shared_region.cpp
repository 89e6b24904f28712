#include "app/shared_region.h"

#include <new>
#include <sys/mman.h>
#include <unistd.h>

namespace morvane {

namespace {

// A header whose array's data starts at `data` and runs for `units` of T. Arrays find their
// data just past their header, aligned as their element type needs.
template <typename T> QArrayData *headerBefore(char *data, std::size_t units)
{
    using Header = QTypedArrayData<T>;
    struct Dummy
    {
        QArrayData header;
        T data;
    };
    constexpr std::size_t align = alignof(Dummy);
    constexpr std::size_t before = (sizeof(QArrayData) + align - 1) & ~(align - 1);
    auto *const header = new (data - before) Header;
    header->ref_.storeRelaxed(1);
    header->flags = QArrayData::ArrayOptionDefault;
    header->alloc = static_cast<qsizetype>(units);
    Q_ASSERT(Header::dataStart(header, align) == reinterpret_cast<T *>(data));
    return header;
}

} // namespace

std::unique_ptr<SharedRegion> SharedRegion::Map(int fd, std::size_t length)
{
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pageSize <= 0 || length == 0)
        return nullptr;
    const auto page = static_cast<std::size_t>(pageSize);
    // One stretch of addresses: the headers' page, writable and private, then the file.
    void *const base =
        mmap(nullptr, page + length, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED)
        return nullptr;
    char *const at = static_cast<char *>(base);
    // All the file's pages at once: reading the message reads every text's end anyway.
    if (mmap(at, page, PROT_READ | PROT_WRITE, MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) ==
            MAP_FAILED ||
        mmap(at + page, length, PROT_READ, MAP_FIXED | MAP_SHARED | MAP_POPULATE, fd, 0) ==
            MAP_FAILED) {
        munmap(base, page + length);
        return nullptr;
    }
    return std::unique_ptr<SharedRegion>(new SharedRegion(at, page, length));
}

SharedRegion::SharedRegion(char *base, std::size_t page, std::size_t length)
    : base_(base), page_(page), data_(base + page), length_(length),
      bytesHeader_(headerBefore<char>(base + page, length)),
      // The UTF-16 texts' buffer starts a little earlier, before the other header; no text of it
      // lies there.
      textHeader_(headerBefore<char16_t>(base + page - 32, (length + 32) / 2))
{
}

SharedRegion::~SharedRegion()
{
    releaseIfUnused();
}

void SharedRegion::shareWith(qsizetype bytes, qsizetype texts)
{
    if (bytes > 0)
        bytesHeader_->ref_.fetchAndAddRelaxed(static_cast<int>(bytes));
    if (texts > 0)
        textHeader_->ref_.fetchAndAddRelaxed(static_cast<int>(texts));
}

QByteArray SharedRegion::bytesAt(qsizetype offset, qsizetype size) const
{
    if (size == 0)
        return QByteArray(data_ + offset, 0);
    return QByteArray(QByteArray::DataPointer(static_cast<QTypedArrayData<char> *>(bytesHeader_),
                                              const_cast<char *>(data_ + offset), size));
}

QString SharedRegion::textAt(qsizetype offset, qsizetype size) const
{
    const auto *units = reinterpret_cast<const char16_t *>(data_ + offset);
    if (size == 0)
        return QString(reinterpret_cast<const QChar *>(units), 0);
    return QString(QString::DataPointer(static_cast<QTypedArrayData<char16_t> *>(textHeader_),
                                        const_cast<char16_t *>(units), size));
}

bool SharedRegion::releaseIfUnused()
{
    if (!base_)
        return true;
    // Only the region's own references left: no slice can take another.
    if (bytesHeader_->ref_.loadAcquire() != 1 || textHeader_->ref_.loadAcquire() != 1)
        return false;
    munmap(base_, page_ + length_);
    base_ = nullptr;
    data_ = nullptr;
    length_ = 0;
    return true;
}

} // namespace morvane

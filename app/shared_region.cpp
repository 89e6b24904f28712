#include "app/shared_region.h"

#include <new>
#include <sys/mman.h>
#include <unistd.h>

namespace morvane {

namespace {

// A header whose array's data starts at `data` and runs for `units`. Arrays find their data
// just past their header, aligned as their element type needs.
QArrayData *headerBefore(char *data, std::size_t units)
{
    using Header = QTypedArrayData<char>;
    struct Dummy
    {
        QArrayData header;
        char data;
    };
    constexpr std::size_t align = alignof(Dummy);
    constexpr std::size_t before = (sizeof(QArrayData) + align - 1) & ~(align - 1);
    auto *const header = new (data - before) Header;
    header->ref_.storeRelaxed(1);
    header->flags = QArrayData::ArrayOptionDefault;
    header->alloc = static_cast<qsizetype>(units);
    Q_ASSERT(Header::dataStart(header, align) == data);
    return header;
}

} // namespace

std::unique_ptr<SharedRegion> SharedRegion::Map(int fd, std::size_t length)
{
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pageSize <= 0 || length == 0)
        return nullptr;
    const auto page = static_cast<std::size_t>(pageSize);
    // One stretch of addresses: the header's page, writable and private, then the file.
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
      header_(headerBefore(base + page, length))
{
}

SharedRegion::~SharedRegion()
{
    releaseIfUnused();
}

void SharedRegion::shareWith(qsizetype count)
{
    if (count > 0)
        header_->ref_.fetchAndAddRelaxed(static_cast<int>(count));
}

QByteArray SharedRegion::bytesAt(qsizetype offset, qsizetype size) const
{
    if (size == 0)
        return QByteArray(data_ + offset, 0);
    return QByteArray(QByteArray::DataPointer(static_cast<QTypedArrayData<char> *>(header_),
                                              const_cast<char *>(data_ + offset), size));
}

bool SharedRegion::releaseIfUnused()
{
    if (!base_)
        return true;
    // Only the region's own reference left: no slice can take another.
    if (header_->ref_.loadAcquire() != 1)
        return false;
    munmap(base_, page_ + length_);
    base_ = nullptr;
    data_ = nullptr;
    length_ = 0;
    return true;
}

} // namespace morvane

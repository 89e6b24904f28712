#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <cstddef>
#include <memory>

struct QArrayData;

namespace morvane {

// A read-only mapping of a memory file whose texts are used in place, without a copy: the
// start-up helper's message. The texts are slices, as any array's slice of a larger buffer is:
// each holds a reference on an array header that lies on a page of its own just before the
// mapping, so to the arrays the file is simply their buffer. The region holds one more reference
// for as long as the mapping lives, so a slice is always shared: whatever would change it copies
// it first, and nothing writes into the file.
class SharedRegion
{
public:
    // The first `length` bytes of `fd`, which must not change while mapped (sealed against
    // writing and shrinking); null when they cannot be mapped.
    static std::unique_ptr<SharedRegion> Map(int fd, std::size_t length);
    // Unmaps when no slice is left; otherwise the mapping stays for the rest of the run, since
    // slices still point into it.
    ~SharedRegion();
    SharedRegion(const SharedRegion &) = delete;
    SharedRegion &operator=(const SharedRegion &) = delete;

    QByteArrayView bytes() const { return {data_, qsizetype(length_)}; }

    // References for `count` slices about to be made, taken at once rather than one atomic step
    // each. Every slice made with a size above 0 needs one.
    void shareWith(qsizetype count);
    // [offset, offset + size) of the region, followed there by a NUL; the caller checked both.
    QByteArray bytesAt(qsizetype offset, qsizetype size) const;

    // Unmaps once no slice is left; true when the mapping is gone.
    bool releaseIfUnused();

private:
    SharedRegion(char *base, std::size_t page, std::size_t length);

    char *base_; // the header's page, then the mapping
    std::size_t page_;
    const char *data_;
    std::size_t length_;
    QArrayData *header_;
};

} // namespace morvane

#pragma once

#include "platform/read_small_file.h"

#include <algorithm>

// The parts of ReadSmallFile the POSIX and the Windows reading share.

namespace morvane {

SmallFile SmallFileWith(SmallFile::Status status);

// The system's text for the error of a Failed read.
QString SmallFileErrorText(int error);

// Reads the open file to its end into `f` through `readSome(into, room)`, which gives the bytes
// it read, 0 at the end, or -1 on a failure (the caller records that one). False after a failure.
template <typename ReadSome>
bool ReadUpTo(SmallFile &f, qint64 claimedSize, qint64 maxBytes, ReadSome readSome)
{
    // One byte past the limit is enough to know, whatever the file claimed as its size.
    f.bytes.resize(static_cast<qsizetype>(claimedSize) + 1);
    qsizetype got = 0;
    for (;;) {
        if (got == f.bytes.size()) {
            if (got > maxBytes)
                break;
            f.bytes.resize(std::min<qsizetype>(got * 2, maxBytes + 1));
        }
        const qsizetype n = readSome(f.bytes.data() + got, f.bytes.size() - got);
        if (n < 0)
            return false;
        if (n == 0) {
            f.status = SmallFile::Status::Read;
            break;
        }
        got += n;
    }
    if (got > maxBytes) {
        f.bytes.clear();
        f.status = SmallFile::Status::TooLarge;
    } else if (f.read()) {
        f.bytes.truncate(got);
    }
    return true;
}

} // namespace morvane

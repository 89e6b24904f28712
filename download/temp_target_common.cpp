/*
 * Collects downloaded bytes in memory, writes them to the ".part" file in large blocks, and ends
 * with that file renamed, kept or removed. A successful `open` or `reopen` passes its descriptor
 * to `adopt`; writes follow, then `commit`, `keep` or `discard`. `fd_` says whether there is a
 * file to write to, `exists_` whether `discard` must still delete one, so the two are cleared
 * separately.
 */
#include "download/temp_target.h"

#include <utility>

// What the POSIX and the Windows file share; each platform's own calls are in temp_target.cpp
// and temp_target_win.cpp.

namespace morvane {

TempTarget::TempTarget(const QString &targetPath)
    : targetPath_(targetPath), partPath_(targetPath + u".part"_qs)
{
}

TempTarget::~TempTarget()
{
    discard();
}

bool TempTarget::writeFailed(int err)
{
    return fail(QStringLiteral("파일을 쓰지 못했습니다"), err);
}

bool TempTarget::createFailed(int err)
{
    return fail(QStringLiteral("임시 파일을 만들지 못했습니다 (%1)").arg(partPath_), err);
}

bool TempTarget::gone()
{
    error_ = QStringLiteral("받던 파일이 지워졌습니다. 저장할 폴더가 삭제되었거나 옮겨졌습니다 "
                            "(%1)")
                 .arg(partPath_);
    return false;
}

// `size` must match the descriptor's position: 0 for a new file, the old length for a continued
// one.
void TempTarget::adopt(int fd, std::uint64_t size)
{
    fd_ = fd;
    exists_ = true;
    written_ = size;
    buffer_.reserve(kBufferBytes);
}

bool TempTarget::restart()
{
    buffer_.clear();
    if (fd_ < 0)
        return writeFailed(kNotOpen);
    if (const int err = truncateFile(fd_))
        return writeFailed(err);
    written_ = 0;
    return true;
}

bool TempTarget::closeOut(bool sync)
{
    if (fd_ < 0)
        return writeFailed(kNotOpen);
    if (!flush()) {
        discard();
        return false;
    }
    // Some file systems report a full disk only at the sync; the target must survive that too.
    if (const int err = sync ? syncFile(fd_) : 0) {
        discard();
        return writeFailed(err);
    }
    // `fd_` is given up before the result is known, so the `discard` below cannot close the same
    // descriptor twice.
    if (const int err = closeFile(std::exchange(fd_, -1))) {
        discard();
        return writeFailed(err);
    }
    return true;
}

bool TempTarget::keep()
{
    if (!closeOut(false))
        return false;
    // Gives up ownership, so the destructor leaves the file on disk.
    exists_ = false;
    return true;
}

bool TempTarget::write(const char *data, std::size_t size)
{
    if (fd_ < 0)
        return writeFailed(kNotOpen);
    // With 1,000,000 bytes held, 100,000 more would pass 1,048,576: the held bytes go out first,
    // then the new ones are buffered.
    if (buffer_.size() + size <= kBufferBytes) {
        buffer_.insert(buffer_.end(), data, data + size);
        return true;
    }
    if (!flush())
        return false;
    if (size < kBufferBytes) {
        buffer_.insert(buffer_.end(), data, data + size);
        return true;
    }
    return writeOut(data, size);
}

bool TempTarget::flush()
{
    const bool ok = writeOut(buffer_.data(), buffer_.size());
    // Emptied even after a failed write, so a later flush cannot repeat bytes that already reached
    // the file.
    buffer_.clear();
    return ok;
}

bool TempTarget::commit()
{
    if (!closeOut(true))
        return false;
    if (const int err = renameOver(partPath_, targetPath_)) {
        discard();
        return fail(QStringLiteral("파일을 저장하지 못했습니다 (%1)").arg(targetPath_), err);
    }
    exists_ = false;
    return true;
}

void TempTarget::discard()
{
    buffer_.clear();
    if (fd_ >= 0)
        closeFile(std::exchange(fd_, -1));
    if (exists_) {
        removeFile(partPath_);
        exists_ = false;
    }
}

} // namespace morvane

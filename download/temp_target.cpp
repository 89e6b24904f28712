#include "download/temp_target.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvane {

namespace {

QString systemText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

} // namespace

TempTarget::TempTarget(const QString &targetPath)
    : targetPath_(targetPath), partPath_(targetPath + u".part"_qs)
{
}

TempTarget::~TempTarget()
{
    discard();
}

bool TempTarget::fail(const QString &what, int err)
{
    error_ = what + u": "_qs + systemText(err);
    return false;
}

bool TempTarget::writeFailed(int err)
{
    return fail(QStringLiteral("파일을 쓰지 못했습니다"), err);
}

bool TempTarget::open()
{
    discard();
    const QByteArray native = QFile::encodeName(partPath_);
    // The name beside the target is ours: whatever held it goes, and a new file takes it, so
    // nothing is written through a link to somewhere else.
    ::unlink(native.constData());
    do {
        fd_ =
            ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) {
        const int err = errno;
        return fail(QStringLiteral("임시 파일을 만들지 못했습니다 (%1)").arg(partPath_), err);
    }
    exists_ = true;
    written_ = 0;
    buffer_.reserve(kBufferBytes);
    return true;
}

bool TempTarget::reopen()
{
    discard();
    const QByteArray native = QFile::encodeName(partPath_);
    // Non-blocking, so that a pipe in its place cannot hold the window still.
    int fd;
    do {
        fd = ::open(native.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    struct stat st;
    const off_t end =
        ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == ::geteuid()
            ? ::lseek(fd, 0, SEEK_END)
            : -1;
    if (end < 0 || ::fcntl(fd, F_SETFL, 0) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    exists_ = true;
    written_ = static_cast<std::uint64_t>(end);
    buffer_.reserve(kBufferBytes);
    return true;
}

bool TempTarget::stillLinked()
{
    struct stat st = {};
    // A failed look is no proof of anything: only a count of 0 names stops the transfer.
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || st.st_nlink != 0)
        return true;
    error_ = QStringLiteral("받던 파일이 지워졌습니다. 저장할 폴더가 삭제되었거나 옮겨졌습니다 "
                            "(%1)")
                 .arg(partPath_);
    return false;
}

bool TempTarget::restart()
{
    buffer_.clear();
    if (fd_ < 0)
        return writeFailed(EBADF);
    if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0)
        return writeFailed(errno);
    written_ = 0;
    return true;
}

bool TempTarget::keep()
{
    if (fd_ < 0)
        return writeFailed(EBADF);
    if (!flush()) {
        discard();
        return false;
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        const int err = errno;
        discard();
        return writeFailed(err);
    }
    exists_ = false;
    return true;
}

bool TempTarget::write(const char *data, std::size_t size)
{
    if (fd_ < 0)
        return writeFailed(EBADF);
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
    buffer_.clear();
    return ok;
}

bool TempTarget::writeOut(const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0) {
            const int err = errno;
            if (err == EINTR)
                continue;
            return writeFailed(err);
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        written_ += static_cast<std::uint64_t>(n);
    }
    return true;
}

bool TempTarget::commit()
{
    if (fd_ < 0)
        return writeFailed(EBADF);
    if (!flush()) {
        discard();
        return false;
    }
    // Some file systems report a full disk only here; the target must survive that too.
    if (::fsync(fd_) != 0) {
        const int err = errno;
        discard();
        return writeFailed(err);
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        const int err = errno;
        discard();
        return writeFailed(err);
    }
    if (std::rename(QFile::encodeName(partPath_).constData(),
                    QFile::encodeName(targetPath_).constData()) != 0) {
        const int err = errno;
        discard();
        return fail(QStringLiteral("파일을 저장하지 못했습니다 (%1)").arg(targetPath_), err);
    }
    exists_ = false;
    return true;
}

void TempTarget::discard()
{
    buffer_.clear();
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (exists_) {
        ::unlink(QFile::encodeName(partPath_).constData());
        exists_ = false;
    }
}

} // namespace morvane

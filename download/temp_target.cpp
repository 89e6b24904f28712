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

const int TempTarget::kNotOpen = EBADF;

// Returns false in every case, so a caller can set the error and leave in one statement.
bool TempTarget::fail(const QString &what, int err)
{
    error_ = what + u": "_qs + systemText(err);
    return false;
}

bool TempTarget::open()
{
    discard();
    const QByteArray native = QFile::encodeName(partPath_);
    // The name beside the target is ours: whatever held it goes, and a new file takes it, so
    // nothing is written through a link to somewhere else.
    ::unlink(native.constData());
    int fd;
    do {
        fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return createFailed(errno);
    adopt(fd, 0);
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
    adopt(fd, static_cast<std::uint64_t>(end));
    return true;
}

bool TempTarget::stillLinked()
{
    struct stat st = {};
    // A failed look is no proof of anything: only a count of 0 names stops the transfer.
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || st.st_nlink != 0)
        return true;
    return gone();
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
        // A write may take only part of the data; the loop goes on with the rest.
        data += n;
        size -= static_cast<std::size_t>(n);
        written_ += static_cast<std::uint64_t>(n);
    }
    return true;
}

int TempTarget::syncFile(int fd)
{
    return ::fsync(fd) == 0 ? 0 : errno;
}

int TempTarget::closeFile(int fd)
{
    return ::close(fd) == 0 ? 0 : errno;
}

int TempTarget::truncateFile(int fd)
{
    return ::ftruncate(fd, 0) == 0 && ::lseek(fd, 0, SEEK_SET) == 0 ? 0 : errno;
}

int TempTarget::renameOver(const QString &from, const QString &to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0
               ? 0
               : errno;
}

void TempTarget::removeFile(const QString &path)
{
    ::unlink(QFile::encodeName(path).constData());
}

} // namespace morvane

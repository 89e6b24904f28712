#include "platform/read_small_file_parts.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace morvane {

namespace {

SmallFile failed(int err)
{
    SmallFile f;
    if (err == ENOENT || err == ENOTDIR) {
        f.status = SmallFile::Status::Missing;
    } else {
        f.status = SmallFile::Status::Failed;
        f.error = err;
    }
    return f;
}

// What fstat or stat found, for a file that passes.
std::optional<SmallFile::Status> refusal(const struct stat &st, qint64 maxBytes)
{
    if (!S_ISREG(st.st_mode))
        return SmallFile::Status::NotRegular;
    if (st.st_size > maxBytes)
        return SmallFile::Status::TooLarge;
    return std::nullopt;
}

} // namespace

QString SmallFileErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

SmallFile ReadSmallFile(const QString &path, qint64 maxBytes, FollowLinks links)
{
    const QByteArray native = QFile::encodeName(path);
    const bool follow = links == FollowLinks::Yes;
    // A look at the name first, so a pipe or a device is not even opened.
    struct stat st;
    if ((follow ? ::stat(native.constData(), &st) : ::lstat(native.constData(), &st)) != 0)
        return failed(errno);
    if (const auto no = refusal(st, maxBytes))
        return SmallFileWith(*no);

    // O_NONBLOCK: should the name hold a pipe by now, opening it for reading would otherwise
    // wait for a writer. It changes nothing for a regular file.
    const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW);
    int fd;
    do {
        fd = ::open(native.constData(), flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return !follow && errno == ELOOP ? SmallFileWith(SmallFile::Status::NotRegular)
                                         : failed(errno);
    SmallFile f;
    if (::fstat(fd, &st) != 0) {
        f = failed(errno);
    } else if (const auto no = refusal(st, maxBytes)) {
        f.status = *no;
    } else {
        int err = 0;
        const auto readSome = [fd, &err](char *into, qsizetype room) -> qsizetype {
            for (;;) {
                const ssize_t n = ::read(fd, into, static_cast<size_t>(room));
                if (n >= 0)
                    return n;
                if (errno != EINTR) {
                    err = errno;
                    return -1;
                }
            }
        };
        if (!ReadUpTo(f, st.st_size, maxBytes, readSome))
            f = failed(err);
    }
    ::close(fd);
    return f;
}

} // namespace morvane

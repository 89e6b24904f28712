#include "platform/read_small_file.h"

#include <QFile>
#include <algorithm>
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

SmallFile withStatus(SmallFile::Status status)
{
    SmallFile f;
    f.status = status;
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

QString SmallFile::reason() const
{
    switch (status) {
    case Status::Read:
    case Status::Missing:
        return QString();
    case Status::NotRegular:
        return QStringLiteral("일반 파일이 아닙니다.");
    case Status::TooLarge:
        return QStringLiteral("파일이 너무 큽니다.");
    case Status::Failed:
        break;
    }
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
        return withStatus(*no);

    // O_NONBLOCK: should the name hold a pipe by now, opening it for reading would otherwise
    // wait for a writer. It changes nothing for a regular file.
    const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW);
    int fd;
    do {
        fd = ::open(native.constData(), flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return !follow && errno == ELOOP ? withStatus(SmallFile::Status::NotRegular)
                                         : failed(errno);
    SmallFile f;
    if (::fstat(fd, &st) != 0) {
        f = failed(errno);
    } else if (const auto no = refusal(st, maxBytes)) {
        f.status = *no;
    } else {
        // One byte past the limit is enough to know, whatever the file claimed as its size.
        f.bytes.resize(static_cast<qsizetype>(st.st_size) + 1);
        qsizetype got = 0;
        for (;;) {
            if (got == f.bytes.size()) {
                if (got > maxBytes)
                    break;
                f.bytes.resize(std::min<qsizetype>(got * 2, maxBytes + 1));
            }
            const ssize_t n =
                ::read(fd, f.bytes.data() + got, static_cast<size_t>(f.bytes.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                f = failed(errno);
                break;
            }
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
    }
    ::close(fd);
    return f;
}

} // namespace morvane

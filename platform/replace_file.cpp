#include "platform/replace_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#ifdef _WIN32
// The program makes no links on Windows; a name is looked at as it stands.
#define lstat stat
#define S_ISLNK(mode) false
static ssize_t readlink(const char *, char *, size_t)
{
    return -1;
}
#endif

namespace morvane {

namespace {

QString failure(const QString &path, const QString &reason)
{
    return QStringLiteral("%1: %2").arg(path, reason);
}

QString errnoText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// Why the name may not be replaced, or nothing when it is missing or a regular file.
std::optional<QString> refusal(const QString &target)
{
    struct stat st;
    if (::lstat(QFile::encodeName(target).constData(), &st) != 0)
        return errno == ENOENT ? std::nullopt : std::optional(errnoText(errno));
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("일반 파일이 아니므로 바꾸지 않았습니다.");
    return std::nullopt;
}

} // namespace

std::optional<QString> FinalTarget(const QString &path)
{
    QString at = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    // As many links as the system itself follows.
    for (int depth = 0; depth < 40; ++depth) {
        const QByteArray native = QFile::encodeName(at);
        struct stat st;
        if (::lstat(native.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return at;
        QByteArray link(static_cast<qsizetype>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n =
            ::readlink(native.constData(), link.data(), static_cast<size_t>(link.size()));
        if (n <= 0 || n >= link.size())
            return std::nullopt;
        link.truncate(n);
        at = QDir::cleanPath(QFileInfo(at).dir().absoluteFilePath(QFile::decodeName(link)));
    }
    return std::nullopt;
}

std::optional<QString> ReplaceFile(const QString &path, const QByteArray &bytes)
{
    const std::optional<QString> target = FinalTarget(path);
    if (!target)
        return failure(path, errnoText(ELOOP));
    if (const auto no = refusal(*target))
        return failure(path, *no);
    // The resolved name itself: QSaveFile would follow a link on its own, and what it follows
    // must be what was looked at above.
    QSaveFile file(*target);
    // Rename over the target only; never fall back to writing it in place.
    file.setDirectWriteFallback(false);
    // Unbuffered: a buffered write that fails only inside commit() goes unseen there, and the
    // short temporary file would be renamed over the good one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) ||
        file.write(bytes) != bytes.size() || !file.flush())
        return failure(path, file.errorString()); // the temporary file goes with `file`
    // Looked at again just before the rename: something put there while the text was written
    // is left alone too.
    if (const auto no = refusal(*target))
        return failure(path, *no);
    if (!file.commit())
        return failure(path, file.errorString());
    return std::nullopt;
}

std::optional<QString> MoveAside(const QString &path)
{
    const QString aside = path + u".bad";
    const QByteArray native = QFile::encodeName(aside);
    struct stat st;
    if (::lstat(native.constData(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
        return failure(aside, QStringLiteral("일반 파일이 아니므로 바꾸지 않았습니다."));
    if (::rename(QFile::encodeName(path).constData(), native.constData()) != 0)
        return failure(path, errnoText(errno));
    return std::nullopt;
}

} // namespace morvane

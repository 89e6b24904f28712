/*
 * Splits paths by plain text search, without touching the disk, and asks the system only for the
 * running program's own path. Both extract functions rest on lastDelimiter giving -1 when there is
 * no slash: adding 1 yields 0, so "a.txt" has an empty folder part and is all file name.
 */
#include "platform/file_names.h"

#include <QCoreApplication>
#include <QFileInfo>
#ifdef _WIN32
#include <QDir>
#include <windows.h>
#endif

namespace morvane {

namespace {

qsizetype lastDelimiter(const QString &path)
{
    return path.lastIndexOf(u'/');
}

} // namespace

QString ChangeFileExt(const QString &path, const QString &ext)
{
    const qsizetype slash = lastDelimiter(path);
    const qsizetype dot = path.lastIndexOf(u'.');
    // A dot inside a folder name fails this too: "a.b/c" has its slash at 3 and dot at 1, so ext
    // is appended.
    if (dot > slash + 1) // a leading dot names a hidden file, not an extension
        return path.left(dot) + ext;
    return path + ext;
}

QString ExtractFilePath(const QString &path)
{
    return path.left(lastDelimiter(path) + 1);
}

QString ExtractFileName(const QString &path)
{
    return path.mid(lastDelimiter(path) + 1);
}

QString ExeName()
{
    // Before the application object exists (the command line) Qt cannot tell.
    const QString path =
        QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    if (!path.isEmpty())
        return path;
#ifdef _WIN32
    wchar_t module[32768];
    const DWORD n = GetModuleFileNameW(nullptr, module, sizeof module / sizeof module[0]);
    return QDir::fromNativeSeparators(QString::fromWCharArray(module, static_cast<int>(n)));
#else
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
#endif
}

} // namespace morvane

#include "platform/read_small_file.h"

#include <QDir>
#include <algorithm>
#include <cerrno>
#include <windows.h>

namespace morvane {

namespace {

SmallFile withStatus(SmallFile::Status status)
{
    SmallFile f;
    f.status = status;
    return f;
}

SmallFile failed(DWORD err)
{
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND || err == ERROR_INVALID_NAME)
        return withStatus(SmallFile::Status::Missing);
    SmallFile f;
    f.status = SmallFile::Status::Failed;
    f.error = err == ERROR_ACCESS_DENIED || err == ERROR_SHARING_VIOLATION ? EACCES : EIO;
    return f;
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
    return error == EACCES ? QStringLiteral("파일에 접근할 수 없습니다.")
                           : QStringLiteral("파일을 읽지 못했습니다.");
}

SmallFile ReadSmallFile(const QString &path, qint64 maxBytes, FollowLinks links)
{
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    // A look at the name first: a folder, a device or (when links are not followed) a reparse
    // point is never opened.
    WIN32_FILE_ATTRIBUTE_DATA attributes;
    if (!GetFileAttributesExW(native.c_str(), GetFileExInfoStandard, &attributes))
        return failed(GetLastError());
    if (attributes.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))
        return withStatus(SmallFile::Status::NotRegular);
    if (links == FollowLinks::No && (attributes.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return withStatus(SmallFile::Status::NotRegular);

    const DWORD flags =
        FILE_ATTRIBUTE_NORMAL | (links == FollowLinks::No ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    HANDLE file = CreateFileW(native.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, flags, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return failed(GetLastError());
    SmallFile f;
    BY_HANDLE_FILE_INFORMATION info;
    LARGE_INTEGER size;
    // What was opened may no longer be what was looked at: a pipe or a link in its place.
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (links == FollowLinks::No && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))) {
        f.status = SmallFile::Status::NotRegular;
    } else if (!GetFileSizeEx(file, &size)) {
        f = failed(GetLastError());
    } else if (size.QuadPart > maxBytes) {
        f.status = SmallFile::Status::TooLarge;
    } else {
        // One byte past the limit is enough to know, whatever the file claimed as its size.
        f.bytes.resize(static_cast<qsizetype>(size.QuadPart) + 1);
        qsizetype got = 0;
        for (;;) {
            if (got == f.bytes.size()) {
                if (got > maxBytes)
                    break;
                f.bytes.resize(std::min<qsizetype>(got * 2, maxBytes + 1));
            }
            DWORD n = 0;
            const DWORD want =
                static_cast<DWORD>(std::min<qsizetype>(f.bytes.size() - got, 1 << 20));
            if (!ReadFile(file, f.bytes.data() + got, want, &n, nullptr)) {
                f = failed(GetLastError());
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
    CloseHandle(file);
    return f;
}

} // namespace morvane

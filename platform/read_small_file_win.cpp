/*
 * Reads a whole file of limited size on Windows. The name's attributes are checked first, then the
 * opened handle is checked again, and only then does ReadUpTo pull the bytes through a ReadFile
 * callback. The outcome travels in the status of the SmallFile; a system error is reduced to an
 * errno value that SmallFileErrorText turns into words.
 */
#include "platform/read_small_file_parts.h"

#include <QDir>
#include <algorithm>
#include <cerrno>
#include <windows.h>

namespace morvane {

namespace {

SmallFile failed(DWORD err)
{
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND || err == ERROR_INVALID_NAME)
        return SmallFileWith(SmallFile::Status::Missing);
    SmallFile f;
    f.status = SmallFile::Status::Failed;
    // Two values are enough, since SmallFileErrorText only tells EACCES from the rest; a file
    // another program holds without sharing counts as no access.
    f.error = err == ERROR_ACCESS_DENIED || err == ERROR_SHARING_VIOLATION ? EACCES : EIO;
    return f;
}

} // namespace

QString SmallFileErrorText(int error)
{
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
        return SmallFileWith(SmallFile::Status::NotRegular);
    if (links == FollowLinks::No && (attributes.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return SmallFileWith(SmallFile::Status::NotRegular);

    // With links not followed, this opens the link itself instead of its target, so the attributes
    // read from the handle below still show the reparse point.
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
        DWORD err = 0;
        const auto readSome = [file, &err](char *into, qsizetype room) -> qsizetype {
            DWORD n = 0;
            // At most 1 MiB a call keeps the room within a DWORD; ReadUpTo asks again for the
            // rest.
            if (!ReadFile(file, into, static_cast<DWORD>(std::min<qsizetype>(room, 1 << 20)), &n,
                          nullptr)) {
                err = GetLastError();
                return -1;
            }
            return n;
        };
        // The size is only a first guess: for 100 bytes the buffer starts at 101, so the read that
        // finds the end needs no growth.
        if (!ReadUpTo(f, size.QuadPart, maxBytes, readSome))
            f = failed(err);
    }
    CloseHandle(file);
    return f;
}

} // namespace morvane

#include "download/temp_target.h"

#include <QDir>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace morvane {

namespace {

std::wstring nativePath(const QString &path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

QString systemText(DWORD err)
{
    wchar_t *text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, err, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    QString s = n ? QString::fromWCharArray(text, static_cast<int>(n)).trimmed()
                  : QStringLiteral("오류 %1").arg(err);
    LocalFree(text);
    return s;
}

HANDLE handleOf(int fd)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

// A descriptor over a file handle, so that the class keeps one int as on other systems.
int descriptorOf(HANDLE file)
{
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
    if (fd < 0)
        CloseHandle(file);
    return fd;
}

// The last error of a call that failed; never 0, which would read as success.
int lastError()
{
    const DWORD err = GetLastError();
    return err ? static_cast<int>(err) : ERROR_GEN_FAILURE;
}

} // namespace

const int TempTarget::kNotOpen = ERROR_INVALID_HANDLE;

bool TempTarget::fail(const QString &what, int err)
{
    error_ = what + u": "_qs + systemText(static_cast<DWORD>(err));
    return false;
}

bool TempTarget::open()
{
    discard();
    const std::wstring native = nativePath(partPath_);
    // The name beside the target is ours: whatever held it goes (a link itself, not what it
    // names), and a new file takes it.
    DeleteFileW(native.c_str());
    HANDLE file =
        CreateFileW(native.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return createFailed(static_cast<int>(GetLastError()));
    const int fd = descriptorOf(file);
    if (fd < 0)
        return createFailed(ERROR_TOO_MANY_OPEN_FILES);
    adopt(fd, 0);
    return true;
}

bool TempTarget::reopen()
{
    discard();
    const std::wstring native = nativePath(partPath_);
    HANDLE file =
        CreateFileW(native.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    // Only a plain file of one name is continued: no link, folder, device or hard-linked file.
    BY_HANDLE_FILE_INFORMATION info;
    LARGE_INTEGER end{};
    const bool plain =
        GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) &&
        !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
        info.nNumberOfLinks == 1 && SetFilePointerEx(file, LARGE_INTEGER{}, &end, FILE_END);
    if (!plain) {
        CloseHandle(file);
        return false;
    }
    const int fd = descriptorOf(file);
    if (fd < 0)
        return false;
    adopt(fd, static_cast<std::uint64_t>(end.QuadPart));
    return true;
}

bool TempTarget::stillLinked()
{
    if (fd_ < 0)
        return true;
    // Windows marks a deleted open file as pending, or (with its newer deletion) removes the name
    // at once; some systems say neither, but refuse to open the name again. Any other failed
    // look is no proof of anything.
    FILE_STANDARD_INFO info{};
    const bool pending =
        GetFileInformationByHandleEx(handleOf(fd_), FileStandardInfo, &info, sizeof info) &&
        (info.DeletePending || info.NumberOfLinks == 0);
    bool nameGone = false;
    if (!pending) {
        // Opening a name whose file waits to be deleted fails with "access denied".
        HANDLE again = CreateFileW(nativePath(partPath_).c_str(), 0,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (again != INVALID_HANDLE_VALUE) {
            CloseHandle(again);
        } else {
            const DWORD err = GetLastError();
            nameGone = err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND ||
                       err == ERROR_ACCESS_DENIED;
        }
    }
    if (!pending && !nameGone)
        return true;
    return gone();
}

bool TempTarget::writeOut(const char *data, std::size_t size)
{
    HANDLE file = handleOf(fd_);
    while (size > 0) {
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        DWORD n = 0;
        if (!WriteFile(file, data, piece, &n, nullptr))
            return writeFailed(static_cast<int>(GetLastError()));
        data += n;
        size -= n;
        written_ += n;
    }
    return true;
}

int TempTarget::syncFile(int fd)
{
    return FlushFileBuffers(handleOf(fd)) ? 0 : lastError();
}

int TempTarget::closeFile(int fd)
{
    // Closing hands back no error worth a failed download here.
    _close(fd);
    return 0;
}

int TempTarget::truncateFile(int fd)
{
    HANDLE file = handleOf(fd);
    return SetFilePointerEx(file, LARGE_INTEGER{}, nullptr, FILE_BEGIN) && SetEndOfFile(file)
               ? 0
               : lastError();
}

int TempTarget::renameOver(const QString &from, const QString &to)
{
    // One step over the old file; a rename that cannot replace fails and leaves it.
    return MoveFileExW(nativePath(from).c_str(), nativePath(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? 0
               : lastError();
}

void TempTarget::removeFile(const QString &path)
{
    DeleteFileW(nativePath(path).c_str());
}

} // namespace morvane

#include "app/single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <thread>
#include <windows.h>

namespace morvane {

namespace {

// The same file reached through another spelling of its path is the same key; Windows paths
// are the same whatever their letter case.
QString canonicalPath(const QString &file)
{
    const QFileInfo info(file);
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return (folder.isEmpty() ? info.absoluteFilePath() : folder + u'/' + info.fileName()).toLower();
}

std::wstring wide(const QByteArray &name)
{
    return QString::fromLatin1(name).toStdWString();
}

// Hands `request` to the copy serving `pipe`; false when none takes it within the time-outs.
bool handOver(const QByteArray &pipe, const QByteArray &request)
{
    const QByteArray line = request + '\n';
    const std::wstring name = wide(pipe);
    if (!WaitNamedPipeW(name.c_str(), 2000))
        return false;
    HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD n = 0;
    const bool sent =
        WriteFile(h, line.constData(), static_cast<DWORD>(line.size()), &n, nullptr) &&
        n == static_cast<DWORD>(line.size());
    FlushFileBuffers(h);
    CloseHandle(h);
    return sent;
}

} // namespace

// The named mutex is the lock: Windows releases it when its holder dies. One thread serves the
// pipe, one connection at a time, each for at most kRequestTimeoutMs.
struct SingleInstance::Pipe
{
    HANDLE mutex = nullptr;
    HANDLE stop = nullptr;
    std::thread server;

    ~Pipe()
    {
        if (server.joinable()) {
            SetEvent(stop);
            server.join();
        }
        if (stop)
            CloseHandle(stop);
        if (mutex) {
            ReleaseMutex(mutex);
            CloseHandle(mutex);
        }
    }

    // Runs `onLine` on the thread that listens for each whole line received.
    void serve(const std::wstring &name, std::function<void(const QByteArray &)> onLine)
    {
        HANDLE connected = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        for (;;) {
            HANDLE pipe = CreateNamedPipeW(
                name.c_str(),
                PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0,
                64, 0, nullptr);
            if (pipe == INVALID_HANDLE_VALUE)
                break;
            OVERLAPPED ov{};
            ov.hEvent = connected;
            ResetEvent(connected);
            bool ready = ConnectNamedPipe(pipe, &ov) != 0;
            if (!ready) {
                const DWORD err = GetLastError();
                ready = err == ERROR_PIPE_CONNECTED;
                if (err == ERROR_IO_PENDING) {
                    const HANDLE both[] = {stop, connected};
                    const DWORD which = WaitForMultipleObjects(2, both, FALSE, INFINITE);
                    if (which != WAIT_OBJECT_0 + 1) {
                        CancelIo(pipe);
                        CloseHandle(pipe);
                        break;
                    }
                    DWORD ignored = 0;
                    ready = GetOverlappedResult(pipe, &ov, &ignored, FALSE) != 0;
                }
            }
            QByteArray line;
            if (ready && readLine(pipe, connected, line))
                onLine(line);
            DisconnectNamedPipe(pipe);
            CloseHandle(pipe);
            if (WaitForSingleObject(stop, 0) == WAIT_OBJECT_0)
                break;
        }
        CloseHandle(connected);
    }

    // One line of limited length within the time-out, its new line taken off, or nothing.
    bool readLine(HANDLE pipe, HANDLE event, QByteArray &line)
    {
        char chunk[512];
        const QDeadlineTimer deadline(kRequestTimeoutMs);
        for (;;) {
            OVERLAPPED ov{};
            ov.hEvent = event;
            ResetEvent(event);
            DWORD n = 0;
            if (!ReadFile(pipe, chunk, sizeof chunk, &n, &ov)) {
                if (GetLastError() != ERROR_IO_PENDING)
                    return false;
                const HANDLE both[] = {stop, event};
                const DWORD which = WaitForMultipleObjects(
                    2, both, FALSE,
                    static_cast<DWORD>(std::max<qint64>(0, deadline.remainingTime())));
                if (which != WAIT_OBJECT_0 + 1) {
                    CancelIo(pipe);
                    return false;
                }
                if (!GetOverlappedResult(pipe, &ov, &n, FALSE))
                    return false;
            }
            if (n == 0)
                return false;
            line.append(chunk, static_cast<qsizetype>(n));
            const qsizetype end = line.indexOf('\n');
            if (end > kMaxRequestBytes || (end < 0 && line.size() > kMaxRequestBytes))
                return false;
            if (end >= 0) {
                line.truncate(end);
                return true;
            }
        }
    }
};

SingleInstance::SingleInstance(const QString &settingsFile, const QString &runtimeFolder)
    : pipe_(std::make_unique<Pipe>())
{
    // The session's own namespace: one copy per user and settings file. A folder given (the
    // tests) makes another key, as another runtime folder does elsewhere.
    const QByteArray hash =
        QCryptographicHash::hash((canonicalPath(settingsFile) + u'|' + runtimeFolder).toUtf8(),
                                 QCryptographicHash::Sha256)
            .toHex()
            .left(16);
    lockPath_ = "Local\\morvane-" + hash;
    socketPath_ = "\\\\.\\pipe\\morvane-" + hash;
}

SingleInstance::~SingleInstance() = default;

SingleInstance::Claim SingleInstance::claim(int waitMs, const QByteArray &request)
{
    pipe_->mutex = CreateMutexW(nullptr, FALSE, wide(lockPath_).c_str());
    if (!pipe_->mutex)
        return Claim::First; // no lock can be made at all: run unguarded rather than not at all
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        const DWORD got = WaitForSingleObject(pipe_->mutex, 0);
        if (got == WAIT_OBJECT_0 || got == WAIT_ABANDONED) {
            locked_ = true;
            return Claim::First;
        }
        if (handOver(socketPath_, request))
            return Claim::HandedOver;
        // The running copy may still be starting, or just ending.
        if (deadline.hasExpired())
            return Claim::NoAnswer;
        QThread::msleep(100);
    }
}

bool SingleInstance::listen(std::function<void()> show, std::function<void(int)> sleep)
{
    if (!locked_ || pipe_->server.joinable())
        return false;
    show_ = std::move(show);
    sleep_ = std::move(sleep);
    pipe_->stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!pipe_->stop)
        return false;
    // The thread ends before this object does (~Pipe joins it), so a queued call finds it.
    pipe_->server = std::thread([this, name = wide(socketPath_)] {
        pipe_->serve(name, [this](const QByteArray &line) {
            QMetaObject::invokeMethod(
                this, [this, line] { dispatch(line); }, Qt::QueuedConnection);
        });
    });
    return true;
}

} // namespace morvane

#include "app/single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace morvane {

namespace {

const QByteArray kShow = QByteArrayLiteral("show\n");

// The same file reached through another spelling of its path is the same key.
QString canonicalPath(const QString &file)
{
    const QFileInfo info(file);
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? info.absoluteFilePath() : folder + u'/' + info.fileName();
}

// False when the path does not fit a socket address.
bool socketAddress(const QByteArray &path, sockaddr_un &address)
{
    address = {};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || static_cast<std::size_t>(path.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    return true;
}

// Hands "show" to the copy listening at `path`; false when none takes it within the timeouts.
bool askToShow(const QByteArray &path)
{
    sockaddr_un address;
    if (!socketAddress(path, address))
        return false;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const timeval sendLimit{2, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);
    bool sent = false;
    if (connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0) {
        const ssize_t n =
            send(fd, kShow.constData(), static_cast<std::size_t>(kShow.size()), MSG_NOSIGNAL);
        sent = n == kShow.size();
    }
    close(fd);
    return sent;
}

} // namespace

SingleInstance::SingleInstance(const QString &settingsFile, const QString &runtimeFolder)
{
    const QString folder = runtimeFolder.isEmpty()
                               ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
                               : runtimeFolder;
    const QByteArray hash =
        QCryptographicHash::hash(canonicalPath(settingsFile).toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(16);
    const QString base = folder + QStringLiteral("/morvane-") + QString::fromLatin1(hash);
    lockPath_ = QFile::encodeName(base + QStringLiteral(".lock"));
    socketPath_ = QFile::encodeName(base + QStringLiteral(".socket"));
}

SingleInstance::~SingleInstance()
{
    // Closing the lock file releases the lock; the file stays, so that no later copy can lock
    // a file that another one is just replacing.
    if (lockFd_ >= 0)
        close(lockFd_);
    if (listenFd_ >= 0)
        close(listenFd_);
}

SingleInstance::Claim SingleInstance::claim(int waitMs)
{
    // The kernel drops the lock of a copy that dies, so a left-over file blocks nobody. Nothing
    // is written into it: the lock is all it says, and no start waits for a disk.
    lockFd_ = open(lockPath_.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd_ < 0)
        return Claim::First; // no runtime folder to lock in: run unguarded rather than not at all
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        if (flock(lockFd_, LOCK_EX | LOCK_NB) == 0) {
            locked_ = true;
            return Claim::First;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            close(lockFd_);
            lockFd_ = -1;
            return Claim::First;
        }
        if (askToShow(socketPath_))
            return Claim::HandedOver;
        // The running copy may still be starting, or just ending.
        if (deadline.hasExpired())
            return Claim::NoAnswer;
        QThread::msleep(100);
    }
}

bool SingleInstance::listen(std::function<void()> show)
{
    if (!locked_)
        return false;
    show_ = std::move(show);
    sockaddr_un address;
    if (!socketAddress(socketPath_, address))
        return false;
    listenFd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listenFd_ < 0)
        return false;
    // We hold the lock, so a socket file left there is a dead copy's. Only the user may connect
    // (the runtime folder is the user's alone already).
    unlink(socketPath_.constData());
    if (bind(listenFd_, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
        chmod(socketPath_.constData(), S_IRWXU) != 0 || ::listen(listenFd_, 8) != 0) {
        close(listenFd_);
        listenFd_ = -1;
        return false;
    }
    auto *incoming = new QSocketNotifier(listenFd_, QSocketNotifier::Read, this);
    connect(incoming, &QSocketNotifier::activated, this, [this] {
        for (;;) {
            const int peer = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (peer < 0)
                return;
            auto *readable = new QSocketNotifier(peer, QSocketNotifier::Read, this);
            connect(readable, &QSocketNotifier::activated, this, [this, peer, readable] {
                // Bounded: a peer gets one short line, then the connection ends.
                char line[16];
                const ssize_t n = read(peer, line, sizeof line);
                if (n < 0 && (errno == EAGAIN || errno == EINTR))
                    return;
                readable->setEnabled(false);
                readable->deleteLater();
                close(peer);
                if (n >= kShow.size() && QByteArrayView(line, kShow.size()) == kShow && show_)
                    show_();
            });
        }
    });
    return true;
}

} // namespace morvane

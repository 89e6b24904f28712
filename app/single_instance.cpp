#include "app/single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <algorithm>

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

// How long the listening socket rests after an accept that failed for want of descriptors or
// memory.
constexpr int kAcceptRetryMs = 250;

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

// Hands `request` to the copy listening at `path`; false when none takes it within the
// timeouts.
bool handOver(const QByteArray &path, const QByteArray &request)
{
    const QByteArray line = request + '\n';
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
            send(fd, line.constData(), static_cast<std::size_t>(line.size()), MSG_NOSIGNAL);
        sent = n == line.size();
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
    for (const Waiting &peer : waiting_)
        close(peer.fd);
    if (listenFd_ >= 0)
        close(listenFd_);
    // Before the lock goes, so that no later copy's socket can be in its place yet. A file that
    // is no longer the one bound (the runtime folder was cleared and another copy started) is
    // left to that copy.
    struct stat now;
    if (bound_ && stat(socketPath_.constData(), &now) == 0 && now.st_dev == socketDevice_ &&
        now.st_ino == socketInode_)
        unlink(socketPath_.constData());
    // Closing the lock file releases the lock; the file stays, so that no later copy can lock
    // a file that another one is just replacing.
    if (lockFd_ >= 0)
        close(lockFd_);
}

SingleInstance::Claim SingleInstance::claim(int waitMs, const QByteArray &request)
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
    if (!locked_)
        return false;
    show_ = std::move(show);
    sleep_ = std::move(sleep);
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
    struct stat bound;
    if (stat(socketPath_.constData(), &bound) == 0) {
        bound_ = true;
        socketDevice_ = bound.st_dev;
        socketInode_ = bound.st_ino;
    }
    incoming_ = new QSocketNotifier(listenFd_, QSocketNotifier::Read, this);
    connect(incoming_, &QSocketNotifier::activated, this, &SingleInstance::acceptAll);
    acceptRetry_ = new QTimer(this);
    acceptRetry_->setSingleShot(true);
    acceptRetry_->setInterval(kAcceptRetryMs);
    connect(acceptRetry_, &QTimer::timeout, incoming_, [this] { incoming_->setEnabled(true); });
    return true;
}

void SingleInstance::acceptAll()
{
    for (;;) {
        const int peer = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (peer < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return;
            // EMFILE, ENFILE, ENOBUFS, ENOMEM: the connection stays in the backlog and the socket
            // stays readable, so a level-triggered notifier would fire again at once, a busy
            // loop. It rests a moment instead.
            incoming_->setEnabled(false);
            acceptRetry_->start();
            return;
        }
        // A later start writes its line right after connecting, so it is mostly here already.
        QByteArray line;
        const Request request = readRequest(peer, line);
        if (request != Request::Pending)
            answer(peer, request, line);
        else if (waiting_.size() < static_cast<std::size_t>(kMaxWaiting))
            waitForRequest(peer, std::move(line));
        else
            close(peer);
    }
}

SingleInstance::Request SingleInstance::readRequest(int peer, QByteArray &line)
{
    // Bounded: a peer gets one line of limited length, then the connection ends.
    char chunk[512];
    for (;;) {
        const ssize_t n = read(peer, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return Request::Pending;
        if (n <= 0)
            return Request::Other; // an error, or the end before a whole line
        line.append(chunk, n);
        const qsizetype end = line.indexOf('\n');
        if (end > kMaxRequestBytes || (end < 0 && line.size() > kMaxRequestBytes))
            return Request::Other;
        if (end >= 0) {
            line.truncate(end);
            return Request::Whole;
        }
    }
}

void SingleInstance::waitForRequest(int peer, QByteArray line)
{
    auto *readable = new QSocketNotifier(peer, QSocketNotifier::Read, this);
    auto *timeout = new QTimer(readable);
    timeout->setSingleShot(true);
    waiting_.push_back({peer, readable, timeout, std::move(line)});
    connect(readable, &QSocketNotifier::activated, this, [this, peer] {
        const auto it = std::find_if(waiting_.begin(), waiting_.end(),
                                     [peer](const Waiting &w) { return w.fd == peer; });
        if (it == waiting_.end())
            return;
        const Request request = readRequest(peer, it->line);
        if (request != Request::Pending)
            finish(peer, request);
    });
    connect(timeout, &QTimer::timeout, this, [this, peer] { finish(peer, Request::Other); });
    timeout->start(kRequestTimeoutMs);
}

void SingleInstance::finish(int peer, Request request)
{
    const auto it = std::find_if(waiting_.begin(), waiting_.end(),
                                 [peer](const Waiting &w) { return w.fd == peer; });
    if (it == waiting_.end())
        return;
    it->timeout->stop();
    // Off before the descriptor is closed: its number may come back with the next accept.
    it->readable->setEnabled(false);
    it->readable->deleteLater();
    const QByteArray line = std::move(it->line);
    waiting_.erase(it);
    answer(peer, request, line);
}

void SingleInstance::answer(int peer, Request request, const QByteArray &line)
{
    close(peer);
    if (request == Request::Whole)
        dispatch(line);
}

} // namespace morvane

#include "app/single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>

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
    lockPath_ = base + QStringLiteral(".lock");
    serverName_ = base + QStringLiteral(".socket");
}

SingleInstance::~SingleInstance() = default;

SingleInstance::Claim SingleInstance::claim(int waitMs)
{
    lock_ = std::make_unique<QLockFile>(lockPath_);
    // A running copy's lock never ages out; a dead copy's lock is stale by its process id.
    lock_->setStaleLockTime(0);
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        if (lock_->tryLock(0))
            return Claim::First;
        if (lock_->error() != QLockFile::LockFailedError) {
            // No runtime folder to lock in: run unguarded rather than not at all.
            lock_.reset();
            return Claim::First;
        }
        QLocalSocket socket;
        socket.connectToServer(serverName_);
        if (socket.waitForConnected(500)) {
            socket.write(kShow);
            if (socket.waitForBytesWritten(2000))
                return Claim::HandedOver;
        }
        // The running copy may still be starting, or just ending.
        if (deadline.hasExpired())
            return Claim::NoAnswer;
        QThread::msleep(100);
    }
}

bool SingleInstance::listen(std::function<void()> show)
{
    if (!lock_)
        return false;
    show_ = std::move(show);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // We hold the lock, so a socket file left there is a dead copy's.
    QLocalServer::removeServer(serverName_);
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *peer = server_->nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                // Bounded: a peer gets one short line.
                if (peer->readAll().left(kShow.size()) == kShow && show_)
                    show_();
                peer->disconnectFromServer();
            });
        }
    });
    return server_->listen(serverName_);
}

} // namespace morvane

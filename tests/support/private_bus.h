#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace morvane::test {

// A dbus-daemon of the test's own, made this process's session bus by start(); a second
// connection to it (a desktop widget, a notification service) is connection(name). Ended with
// the object.
class PrivateBus
{
public:
    PrivateBus() = default;
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;
    ~PrivateBus()
    {
        for (const QString &name : names_)
            QDBusConnection::disconnectFromBus(name);
        daemon_.kill();
        daemon_.waitForFinished();
    }

    // False when dbus-daemon (scripts/install-deps.sh) did not start or tell its address.
    bool start()
    {
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"),
                       QStringLiteral("--print-address=1")});
        if (!daemon_.waitForStarted())
            return false;
        const QDeadlineTimer deadline(5000);
        while (!daemon_.canReadLine() && !deadline.hasExpired())
            daemon_.waitForReadyRead(100);
        address_ = daemon_.readLine().trimmed();
        if (address_.isEmpty())
            return false;
        qputenv("DBUS_SESSION_BUS_ADDRESS", address_);
        return QDBusConnection::sessionBus().isConnected();
    }

    // Another client of the same bus, under `name`; disconnected at the end.
    QDBusConnection connection(const QString &name)
    {
        names_ << name;
        return QDBusConnection::connectToBus(QString::fromLatin1(address_), name);
    }

private:
    QProcess daemon_;
    QByteArray address_;
    QStringList names_;
};

} // namespace morvane::test

#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>

namespace morvane {

// One running copy per user and settings file: a lock file (flock) and a Unix socket in the
// user's runtime folder, both named after the settings file. A later start asks the running copy
// to show itself and ends.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class Claim {
        First,      // this copy runs; it holds the lock (or no lock could be made at all)
        HandedOver, // another copy runs and was asked to show itself
        NoAnswer,   // another copy holds the lock but never answered
    };

    // `runtimeFolder` empty: the user's runtime folder.
    explicit SingleInstance(const QString &settingsFile, const QString &runtimeFolder = QString());
    ~SingleInstance() override;

    // Works without an application object, so a second start needs no display.
    Claim claim(int waitMs = 10000);

    // Once the application object exists: `show` runs on each later start's request.
    bool listen(std::function<void()> show);

private:
    QByteArray lockPath_;
    QByteArray socketPath_;
    int lockFd_ = -1;
    bool locked_ = false;
    int listenFd_ = -1;
    std::function<void()> show_;
};

} // namespace morvane

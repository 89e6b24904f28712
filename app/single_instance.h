#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <sys/types.h>
#include <vector>

class QSocketNotifier;
class QTimer;

namespace morvane {

// One running copy per user and settings file: a lock file (flock) and a Unix socket in the
// user's runtime folder, both named after the settings file. A later start asks the running copy
// to show itself and ends. The running copy reads one line per connection; a connection that has
// not sent it within a second is closed, and only a few are held at once, so that no client can
// use up its file descriptors.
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

    // Works without an application object, so a second start needs no display. A copy that
    // is handed over asks the running one to show itself, or with `sleepMinutes` to set its
    // sleep timer instead (0 turns it off).
    Claim claim(int waitMs = 10000, std::optional<int> sleepMinutes = std::nullopt);

    // Once the application object exists: `show` runs on each later start's request, `sleep`
    // on a request to set the sleep timer.
    bool listen(std::function<void()> show, std::function<void(int minutes)> sleep = {});

    // A later start sends its line right after connecting: a connection quiet for longer ends,
    // and beyond this many quiet ones a new one ends at once.
    static constexpr int kRequestTimeoutMs = 1000;
    static constexpr int kMaxWaiting = 8;

private:
    enum class Kind { Pending, Show, Sleep, Other };
    struct Request
    {
        Kind kind = Kind::Other;
        int minutes = 0; // with Sleep
    };
    struct Waiting
    {
        int fd;
        QSocketNotifier *readable;
        QTimer *timeout;
    };

    void acceptAll();
    static Request readRequest(int peer);
    void waitForRequest(int peer);
    void finish(int peer, Request request);
    void answer(int peer, Request request);

    QByteArray lockPath_;
    QByteArray socketPath_;
    int lockFd_ = -1;
    bool locked_ = false;
    int listenFd_ = -1;
    // The socket file as bound, so that the end removes it only while it is still ours.
    bool bound_ = false;
    dev_t socketDevice_ = 0;
    ino_t socketInode_ = 0;
    QSocketNotifier *incoming_ = nullptr;
    QTimer *acceptRetry_ = nullptr;
    std::vector<Waiting> waiting_;
    std::function<void()> show_;
    std::function<void(int)> sleep_;
#ifdef _WIN32
    struct Pipe; // a named mutex and the named pipe that its holder serves
    std::unique_ptr<Pipe> pipe_;
#endif
};

} // namespace morvane

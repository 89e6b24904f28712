#pragma once

#include "session/sleep_timer.h"

#include <QByteArray>
#include <QFile>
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

    // Works without an application object, so a second start needs no display. A later start
    // hands the running copy `request` (see the requests below).
    Claim claim(int waitMs = 10000, const QByteArray &request = ShowRequest());

    // Once the application object exists: `show` runs on each later start's request to show
    // itself, `sleep` on one to set the sleep timer (without showing it), `other` on any other
    // request that was whole (see below).
    bool listen(std::function<void()> show, std::function<void(int minutes)> sleep = {});
    void onRequest(std::function<void(const QByteArray &request)> other)
    {
        other_ = std::move(other);
    }

    // The requests a later start sends: show the window; play the newest episode; play a file
    // (its path percent-encoded, so any byte of a name fits on the line).
    static QByteArray ShowRequest() { return QByteArrayLiteral("show"); }
    static QByteArray PlayLatestRequest() { return QByteArrayLiteral("play-latest"); }
    // The sleep timer of the running copy in minutes, 0 turning it off.
    static QByteArray SleepRequest(int minutes) { return "sleep " + QByteArray::number(minutes); }
    // The minutes of a sleep request: whole, within the timer's range; none for anything else.
    static std::optional<int> SleepMinutes(const QByteArray &request)
    {
        if (!request.startsWith("sleep "))
            return std::nullopt;
        bool ok = false;
        const int minutes = request.mid(6).toInt(&ok);
        if (!ok || minutes < 0 || minutes > SleepTimer::kMaxMinutes)
            return std::nullopt;
        return minutes;
    }
    static QByteArray OpenRequest(const QString &path)
    {
        return QByteArrayLiteral("open ") + QFile::encodeName(path).toPercentEncoding();
    }
    // The path of an open request; none for any other request.
    static std::optional<QString> OpenedPath(const QByteArray &request)
    {
        const QByteArray head = QByteArrayLiteral("open ");
        if (!request.startsWith(head) || request.size() == head.size())
            return std::nullopt;
        return QFile::decodeName(QByteArray::fromPercentEncoding(request.mid(head.size())));
    }

    // A later start sends its line right after connecting: a connection quiet for longer ends,
    // and beyond this many quiet ones a new one ends at once.
    static constexpr int kRequestTimeoutMs = 1000;
    static constexpr int kMaxWaiting = 8;
    // A longer line is no request; an encoded path of PATH_MAX bytes fits three times.
    static constexpr int kMaxRequestBytes = 3 * 4096 + 16;

private:
    enum class Request { Pending, Whole, Other };
    struct Waiting
    {
        int fd;
        QSocketNotifier *readable;
        QTimer *timeout;
        QByteArray line; // what arrived so far
    };

    void acceptAll();
    // Reads on into `line`; Whole once it ends in a new line, which is taken off.
    static Request readRequest(int peer, QByteArray &line);
    void waitForRequest(int peer, QByteArray line);
    void finish(int peer, Request request);
    void answer(int peer, Request request, const QByteArray &line);
    // A whole request line to its handler; both systems' servers end here.
    void dispatch(const QByteArray &line) const
    {
        if (line == ShowRequest()) {
            if (show_)
                show_();
        } else if (const std::optional<int> minutes = SleepMinutes(line)) {
            if (sleep_)
                sleep_(*minutes);
        } else if (other_) {
            other_(line);
        }
    }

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
    std::function<void(const QByteArray &)> other_;
#ifdef _WIN32
    struct Pipe; // a named mutex and the named pipe that its holder serves
    std::unique_ptr<Pipe> pipe_;
#endif
};

} // namespace morvane

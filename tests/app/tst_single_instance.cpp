#include "app/single_instance.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace morvane;

// What the running copy's socket does with the connections it is offered: idle ones end after
// the time-out and only a few wait at once, a failed accept does not turn into a busy loop, and
// the end removes the socket file that is still its own.
class TestSingleInstance : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void quietConnectionsEndAfterTheTimeout();
    void waitingConnectionsAreLimited();
    void failedAcceptRestsAndRetries();
    void endRemovesItsOwnSocketFile_data();
    void endRemovesItsOwnSocketFile();
    void requestsArriveWhole_data();
    void requestsArriveWhole();
    void laterStartHandsItsRequestOver();
    void sleepRequests_data();
    void sleepRequests();

private:
    // The first copy, listening; `shows_` counts its requests.
    SingleInstance *listening();
    QByteArray socketPath() const;

    QTemporaryDir *runtime_ = nullptr;
    SingleInstance *instance_ = nullptr;
    int shows_ = 0;
    QList<QByteArray> others_; // the other requests, as they arrived
    std::vector<int> sleeps_;
    std::vector<int> clients_;
};

namespace {

sockaddr_un addressOf(const QByteArray &path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    return address;
}

// A full backlog is waited out with the event loop running, as the listening side needs it.
int connectTo(const QByteArray &path)
{
    const sockaddr_un address = addressOf(path);
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            return -1;
        if (connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
            return fd;
        close(fd);
        if (errno != EAGAIN || waited.hasExpired(5000))
            return -1;
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
}

bool sendShow(int fd)
{
    return send(fd, "show\n", 5, MSG_NOSIGNAL) == 5;
}

// The listening side never writes, so anything readable is its end of the connection.
bool closedByPeer(int fd)
{
    char c;
    const ssize_t n = recv(fd, &c, 1, MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno == ECONNRESET);
}

qint64 processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

} // namespace

void TestSingleInstance::init()
{
    runtime_ = new QTemporaryDir;
    QVERIFY(runtime_->isValid());
    shows_ = 0;
    others_.clear();
    sleeps_.clear();
}

void TestSingleInstance::cleanup()
{
    for (const int fd : clients_)
        close(fd);
    clients_.clear();
    delete instance_;
    instance_ = nullptr;
    delete runtime_;
    runtime_ = nullptr;
}

SingleInstance *TestSingleInstance::listening()
{
    instance_ =
        new SingleInstance(runtime_->filePath(QStringLiteral("morvane.ini")), runtime_->path());
    if (instance_->claim(0) != SingleInstance::Claim::First ||
        !instance_->listen([this] { ++shows_; },
                           [this](int minutes) { sleeps_.push_back(minutes); }))
        return nullptr;
    instance_->onRequest([this](const QByteArray &request) { others_ << request; });
    return instance_;
}

QByteArray TestSingleInstance::socketPath() const
{
    const QStringList sockets =
        QDir(runtime_->path()).entryList({QStringLiteral("*.socket")}, QDir::System);
    return sockets.size() == 1 ? QFile::encodeName(runtime_->filePath(sockets.front()))
                               : QByteArray();
}

void TestSingleInstance::quietConnectionsEndAfterTheTimeout()
{
    QVERIFY(listening());
    const int quiet = connectTo(socketPath());
    const int late = connectTo(socketPath());
    QVERIFY(quiet >= 0 && late >= 0);
    clients_ = {quiet, late};
    QElapsedTimer since;
    since.start();

    // Within the time-out a line is still taken.
    QTest::qWait(300);
    QVERIFY(sendShow(late));
    QTRY_COMPARE_WITH_TIMEOUT(shows_, 1, 500);
    QVERIFY(closedByPeer(late));
    QVERIFY(!closedByPeer(quiet));

    QTRY_VERIFY_WITH_TIMEOUT(closedByPeer(quiet), 3000);
    QVERIFY2(since.elapsed() >= SingleInstance::kRequestTimeoutMs - 100,
             qPrintable(QString::number(since.elapsed())));
    QCOMPARE(shows_, 1);
}

void TestSingleInstance::waitingConnectionsAreLimited()
{
    QVERIFY(listening());
    for (int i = 0; i < SingleInstance::kMaxWaiting; ++i) {
        clients_.push_back(connectTo(socketPath()));
        QVERIFY(clients_.back() >= 0);
    }
    QTest::qWait(50);
    std::vector<int> beyond;
    for (int i = 0; i < 4; ++i) {
        beyond.push_back(connectTo(socketPath()));
        QVERIFY(beyond.back() >= 0);
        clients_.push_back(beyond.back());
    }
    // A later start sends its line at once, so it is answered even while the others wait.
    const int show = connectTo(socketPath());
    QVERIFY(show >= 0);
    clients_.push_back(show);
    QVERIFY(sendShow(show));

    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(beyond.begin(), beyond.end(), closedByPeer), 500);
    QTRY_COMPARE_WITH_TIMEOUT(shows_, 1, 500);
    for (int i = 0; i < SingleInstance::kMaxWaiting; ++i)
        QVERIFY2(!closedByPeer(clients_[i]), qPrintable(QString::number(i)));
}

void TestSingleInstance::failedAcceptRestsAndRetries()
{
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    low.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 256); // a short table to fill
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> filler;
    const auto restore = qScopeGuard([&] {
        for (const int fd : filler)
            close(fd);
        setrlimit(RLIMIT_NOFILE, &saved);
    });

    QVERIFY(listening());
    const int client = connectTo(socketPath());
    QVERIFY(client >= 0);
    clients_.push_back(client);
    QVERIFY(sendShow(client));
    for (int fd; (fd = dup(client)) >= 0;)
        filler.push_back(fd);
    QCOMPARE(errno, EMFILE);

    // Every accept fails with EMFILE while the request waits in the backlog.
    const qint64 cpuBefore = processCpuMs();
    QTest::qWait(500);
    const qint64 cpuUsed = processCpuMs() - cpuBefore;
    QCOMPARE(shows_, 0);
    for (const int fd : filler)
        close(fd);
    filler.clear();

    QVERIFY2(cpuUsed < 150,
             qPrintable(QStringLiteral("%1 ms of processor time in 500 ms").arg(cpuUsed)));
    QTRY_COMPARE_WITH_TIMEOUT(shows_, 1, 2000);
}

void TestSingleInstance::endRemovesItsOwnSocketFile_data()
{
    QTest::addColumn<bool>("replaced");
    QTest::newRow("still ours") << false;
    // The runtime folder was cleared meanwhile and another copy bound a socket of its own there.
    QTest::newRow("another copy's") << true;
}

void TestSingleInstance::endRemovesItsOwnSocketFile()
{
    QFETCH(bool, replaced);
    QVERIFY(listening());
    const QByteArray path = socketPath();
    QVERIFY(!path.isEmpty());
    if (replaced) {
        QCOMPARE(unlink(path.constData()), 0);
        const int other = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        clients_.push_back(other);
        const sockaddr_un address = addressOf(path);
        QCOMPARE(bind(other, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    }

    delete instance_;
    instance_ = nullptr;
    struct stat left;
    QCOMPARE(stat(path.constData(), &left) == 0, replaced);
}

// A later start's line, sent at once or in pieces, reaches the running copy whole; a line past
// the bound or never ended is no request.
void TestSingleInstance::requestsArriveWhole_data()
{
    const QString odd = QStringLiteral("/tmp/오를로 0421\n%.mp3");
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<int>("shows");
    QTest::addColumn<QList<QByteArray>>("others");
    QTest::newRow("show") << QList<QByteArray>{"show\n"} << 1 << QList<QByteArray>{};
    QTest::newRow("play-latest") << QList<QByteArray>{"play-latest\n"} << 0
                                 << QList<QByteArray>{"play-latest"};
    const QByteArray open = SingleInstance::OpenRequest(odd) + '\n';
    QTest::newRow("open, in pieces")
        << QList<QByteArray>{open.left(7), open.mid(7)} << 0 << QList<QByteArray>{open.chopped(1)};
    QTest::newRow("too long")
        << QList<QByteArray>{QByteArray(SingleInstance::kMaxRequestBytes + 1, 'x') + '\n'} << 0
        << QList<QByteArray>{};
    QTest::newRow("never ended") << QList<QByteArray>{"play-latest"} << 0 << QList<QByteArray>{};
}

void TestSingleInstance::requestsArriveWhole()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(int, shows);
    QFETCH(QList<QByteArray>, others);
    QVERIFY(listening());
    const int fd = connectTo(socketPath());
    QVERIFY(fd >= 0);
    clients_.push_back(fd);
    for (const QByteArray &piece : pieces) {
        QVERIFY(send(fd, piece.constData(), std::size_t(piece.size()), MSG_NOSIGNAL) ==
                piece.size());
        QTest::qWait(20);
    }
    shutdown(fd, SHUT_WR);
    QTRY_VERIFY(closedByPeer(fd));
    QCOMPARE(shows_, shows);
    QCOMPARE(others_, others);
    if (!others.isEmpty() && others[0].startsWith("open "))
        QCOMPARE(SingleInstance::OpenedPath(others[0]),
                 std::optional(QStringLiteral("/tmp/오를로 0421\n%.mp3")));
    QCOMPARE(SingleInstance::OpenedPath("play-latest"), std::nullopt);
}

void TestSingleInstance::laterStartHandsItsRequestOver()
{
    QVERIFY(listening());
    SingleInstance later(runtime_->filePath(QStringLiteral("morvane.ini")), runtime_->path());
    QCOMPARE(later.claim(2000, SingleInstance::PlayLatestRequest()),
             SingleInstance::Claim::HandedOver);
    QTRY_COMPARE(others_, QList<QByteArray>{"play-latest"});
    QCOMPARE(shows_, 0);
}

// `morvane --sleep N` on a second start sets the running copy's timer without showing it; a line
// that is no whole number of minutes within the range asks for nothing.
void TestSingleInstance::sleepRequests_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("minutes"); // -1: nothing asked
    QTest::newRow("minutes") << QByteArray("sleep 45\n") << 45;
    QTest::newRow("off") << QByteArray("sleep 0\n") << 0;
    QTest::newRow("the most") << QByteArray("sleep 600\n") << 600;
    QTest::newRow("too many") << QByteArray("sleep 601\n") << -1;
    QTest::newRow("negative") << QByteArray("sleep -5\n") << -1;
    QTest::newRow("no number") << QByteArray("sleep soon\n") << -1;
    QTest::newRow("no line end") << QByteArray("sleep 30") << -1;
}

void TestSingleInstance::sleepRequests()
{
    QFETCH(QByteArray, line);
    QFETCH(int, minutes);
    QVERIFY(listening());
    const int fd = connectTo(socketPath());
    QVERIFY(fd >= 0);
    clients_ = {fd};
    QCOMPARE(send(fd, line.constData(), std::size_t(line.size()), MSG_NOSIGNAL),
             ssize_t(line.size()));
    QTRY_VERIFY_WITH_TIMEOUT(closedByPeer(fd), 3000);
    QCOMPARE(sleeps_, minutes < 0 ? std::vector<int>{} : std::vector<int>{minutes});
    QCOMPARE(shows_, 0);

    // A second start hands its minutes over the same way.
    SingleInstance second(runtime_->filePath(QStringLiteral("morvane.ini")), runtime_->path());
    std::thread start([&second] { second.claim(3000, SingleInstance::SleepRequest(20)); });
    QTRY_VERIFY_WITH_TIMEOUT(!sleeps_.empty() && sleeps_.back() == 20, 3000);
    start.join();
    QCOMPARE(shows_, 0);
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"

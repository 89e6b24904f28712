/*
 * Downloads an address into a `.part` file on a worker thread while the owner waits for bytes and
 * takes copies. The worker writes each piece to the file before it raises received_, so a reader
 * that sees a count finds that many bytes there. The mutex guards the counters, the stop and
 * finished flags and the error, and changed_ wakes waitFor.
 */
#include "platform/media/stream_file.h"

#include "platform/http_client.h"

#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <chrono>

namespace morvane {

namespace {

int serial = 0;

} // namespace

StreamFile::StreamFile(const QString &url, const QString &folder)
{
    const QString base = folder + QStringLiteral("/morvane-stream-%1-%2")
                                      .arg(QCoreApplication::applicationPid())
                                      .arg(++serial);
    path_ = base + QStringLiteral(".part");
    snapshotPath_[0] = base + QStringLiteral("-a.mp3");
    snapshotPath_[1] = base + QStringLiteral("-b.mp3");
    // Started last, since run() reads path_.
    thread_ = std::thread([this, url] { run(url); });
}

StreamFile::~StreamFile()
{
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    // The worker has to be done with path_ before the file is removed; it learns of stop_ at its
    // next progress call.
    thread_.join();
    QFile::remove(path_);
    QFile::remove(snapshotPath_[0]);
    QFile::remove(snapshotPath_[1]);
}

void StreamFile::run(const QString &url)
{
    QFile file(path_);
    QString failure;
    // Without Unbuffered, received_ could count bytes still held in QFile's buffer, and a snapshot
    // would come up short.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        failure = file.errorString();
    } else {
        HttpClient http;
        const auto sink = [&](const char *data, std::size_t size) {
            if (file.write(data, static_cast<qint64>(size)) != static_cast<qint64>(size))
                return false;
            const std::lock_guard lock(mutex_);
            received_ += size;
            changed_.notify_all();
            return true;
        };
        const auto progress = [&](std::uint64_t, std::uint64_t total) {
            const std::lock_guard lock(mutex_);
            total_ = total;
            return !stop_;
        };
        try {
            // Only the file itself: an error page is no sound.
            const auto whole = [](const HttpResponseHead &head) { return head.status == 200; };
            const HttpClient::TransferResult r = http.Transfer(url, sink, progress, 100, {}, whole);
            if (r.outcome == HttpClient::Outcome::Refused)
                failure = QStringLiteral("HTTP %1").arg(r.head.status);
            else if (r.outcome != HttpClient::Outcome::Ok)
                failure = r.message;
        } catch (const std::exception &e) {
            // An exception leaving the thread function would end the program.
            failure = QString::fromUtf8(e.what());
        }
        file.close();
    }
    // The flag and the reason change under one lock, so whoever sees finished_ also finds the
    // error.
    const std::lock_guard lock(mutex_);
    finished_ = true;
    error_ = failure;
    changed_.notify_all();
}

std::uint64_t StreamFile::waitFor(std::uint64_t bytes, int ms)
{
    // The result can be less than `bytes`, after a timeout or an early end.
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::milliseconds(ms),
                      [&] { return finished_ || received_ >= bytes; });
    return received_;
}

QString StreamFile::snapshot()
{
    // The length is fixed here; bytes arriving during the copy are left for a later snapshot.
    const std::uint64_t have = received();
    QFile in(path_);
    if (!in.open(QIODevice::ReadOnly))
        return QString();
    // 0 becomes 1 and 1 becomes 0, so the file from the call before is left alone while this one
    // is written.
    snapshotIndex_ ^= 1;
    const QString &to = snapshotPath_[snapshotIndex_];
    QFile::remove(to);
    QFile out(to);
    if (!out.open(QIODevice::WriteOnly))
        return QString();
    std::uint64_t left = have;
    QByteArray piece;
    while (left > 0) {
        piece = in.read(static_cast<qint64>(std::min<std::uint64_t>(left, 1u << 20)));
        if (piece.isEmpty() || out.write(piece) != piece.size())
            return QString();
        left -= static_cast<std::uint64_t>(piece.size());
    }
    // Set only after a full copy; a failed one leaves the old count.
    snapshotBytes_ = have;
    return to;
}

std::uint64_t StreamFile::received() const
{
    const std::lock_guard lock(mutex_);
    return received_;
}

std::uint64_t StreamFile::total() const
{
    const std::lock_guard lock(mutex_);
    return total_;
}

bool StreamFile::finished() const
{
    const std::lock_guard lock(mutex_);
    return finished_;
}

QString StreamFile::error() const
{
    const std::lock_guard lock(mutex_);
    return error_;
}

} // namespace morvane

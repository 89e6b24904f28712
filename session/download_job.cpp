#include "session/download_job.h"

#include "download/resumable_transfer.h"
#include "download/temp_target.h"
#include "download/while_pumping.h"
#include "platform/http_client.h"

#include <QCoreApplication>
#include <QScopedValueRollback>

#include <utility>

namespace morvane {

DownloadJob::DownloadJob(HttpClient &http, QObject *parent) : QObject(parent), http_(http) {}

void DownloadJob::cancel()
{
    if (running_)
        canceled_ = true;
}

void DownloadJob::cancelForQuit()
{
    if (!running_)
        return;
    canceled_ = true;
    quitting_ = true;
}

bool DownloadJob::onProgress(quint64 received, quint64 total)
{
    QCoreApplication::processEvents();
    if (total != 0)
        emit progress(received, total);
    if (canceled_)
        return false;
    QCoreApplication::processEvents();
    return true;
}

DownloadJob::Outcome DownloadJob::runUnattended(const QString &url, const QString &path)
{
    if (running_)
        return Outcome::Failed;
    unattended_ = true;
    return run(url, path);
}

DownloadJob::Outcome DownloadJob::run(const QString &url, const QString &path)
{
    if (running_)
        return Outcome::Failed;
    // The flag lasts for this run only; runUnattended set it just before.
    const bool unattended = std::exchange(unattended_, false);
    if (url.isEmpty() || path.isEmpty())
        return Outcome::Failed;
    unattended_ = unattended;
    url_ = url;
    path_ = path;
    canceled_ = false;
    quitting_ = false;
    const QScopedValueRollback busy(running_, true);
    emit started(url_, path_);

    // Never straight into the target: a failed or cancelled transfer must leave it as it was.
    TempTarget file(path_);
    ResumableTransfer transfer(file, url_);
    bool succeeded = false;
    bool aborted = false;
    QString reason;
    if (!transfer.open()) {
        reason = file.error();
    } else {
        bool writeFailed = false;
        bool partGone = false;
        std::uint64_t bodyBytes = 0;
        const HttpClient::TransferResult result = transfer.run(
            http_,
            [&](const char *bytes, std::size_t size) {
                bodyBytes += size;
                if (file.write(bytes, size))
                    return true;
                writeFailed = true;
                return false;
            },
            [&](std::uint64_t received, std::uint64_t total) {
                // Found on the next tick, not after the whole episode arrived for nothing.
                if (!file.stillLinked()) {
                    partGone = true;
                    return false;
                }
                return onProgress(received, total);
            },
            kPumpIntervalMs);
        switch (result.outcome) {
        case HttpClient::Outcome::Ok:
            // A server that answers with nothing has not sent the episode: keep the old file.
            if (bodyBytes == 0) {
                reason = QStringLiteral("빈 파일을 받았습니다.");
                break;
            }
            if (!transfer.complete()) {
                reason = QStringLiteral("전송이 중간에 끊겼습니다.");
                break;
            }
            // The final flush can take a second on a slow disk; the window stays alive, and the
            // outcome still comes only after the rename.
            succeeded = RunWhilePumping([&file] { return file.commit(); });
            if (!succeeded)
                reason = file.error();
            break;
        case HttpClient::Outcome::Aborted:
            if (partGone)
                reason = file.error();
            else
                aborted = true;
            break;
        case HttpClient::Outcome::Failed:
        case HttpClient::Outcome::Refused:
            reason = writeFailed ? file.error() : result.message;
            break;
        }
        // What came before a cut or a quit stays for the next try; a cancel or a full disk
        // leaves nothing behind.
        if (succeeded || writeFailed || partGone || (aborted && !quitting_)) {
            transfer.forget();
        } else if (transfer.keep() && !aborted) {
            reason += QStringLiteral("\n\n같은 에피소드를 같은 파일에 다시 다운로드하면 받은 "
                                     "곳부터 이어서 받습니다.");
        }
    }
    file.discard();

    // The program is ending: a finished file is kept, but nobody is left to ask or tell.
    Outcome outcome = succeeded ? Outcome::Succeeded : Outcome::Failed;
    if (quitting_)
        outcome = Outcome::Quit;
    else if (aborted && canceled_)
        outcome = Outcome::Canceled;
    if (outcome == Outcome::Succeeded || outcome == Outcome::Failed)
        emit ended(succeeded, path_, reason);
    emit finished(outcome, reason);
    return outcome;
}

} // namespace morvane

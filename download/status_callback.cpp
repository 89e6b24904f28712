#include "download/status_callback.h"

#include "download/download_window.h"
#include "download/resumable_transfer.h"
#include "download/temp_target.h"
#include "download/while_pumping.h"
#include "platform/gui/prompts.h"
#include "platform/http_client.h"
#include "platform/text_codec.h"

#include <QCoreApplication>

namespace morvane {

bool TCallback::OnProgress(quint64 progress, quint64 progressMax)
{
    QCoreApplication::processEvents();
    if (progressMax != 0)
        owner->UpdateProgress(progress, progressMax);
    if (owner->isCanceled())
        return false;
    QCoreApplication::processEvents();
    return true;
}

void TfrmDownload::StartDownload()
{
    if (downloadUrl_.isEmpty() || targetPath_.isEmpty())
        return;
    downloading_ = true;
    statusCallback_.owner = this;

    // Never straight into the target: a failed or cancelled transfer must leave it as it was.
    TempTarget file(targetPath_);
    ResumableTransfer transfer(file, downloadUrl_);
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
                return statusCallback_.OnProgress(received, total);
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

    ReportOutcome(succeeded, aborted, reason);
    downloading_ = false;
    close();
}

void TfrmDownload::ReportOutcome(bool succeeded, bool aborted, const QString &reason)
{
    // The program is ending: a finished file is kept, but nobody is left to ask or tell.
    if (quitting_)
        return;
    if (onEnded_ && !(aborted && canceled_))
        onEnded_(succeeded, reason);
    if (succeeded) {
        const QByteArray path = ToAnsi(targetPath_);
        if (playAfterDown_()) {
            playFile_(path);
        } else if (prompts_.question(
                       QStringLiteral("다운로드를 완료하였습니다.\n\n다둔로드 받은 파일을 "
                                      "재생하시겠습니까?"),
                       QStringLiteral("다운로드 완료"), Prompts::Icon::Information,
                       true) == Prompts::Answer::Yes) {
            playFile_(path);
        }
        return;
    }
    if (aborted && canceled_) {
        prompts_.showMessage(QStringLiteral("다운로드가 취소되었습니다."));
        return;
    }
    QString text = QStringLiteral("다운로드 실패!");
    if (!reason.isEmpty())
        text += QStringLiteral("\n\n") + reason;
    prompts_.showMessage(text);
}

} // namespace morvane

#include "download/resumable_transfer.h"

#include "download/temp_target.h"

namespace morvane {

ResumableTransfer::ResumableTransfer(TempTarget &file, const QString &address)
    : file_(file), address_(address), recordPath_(file.path() + u".json"_qs)
{
}

bool ResumableTransfer::open()
{
    record_ = PartRecord::load(recordPath_);
    // The file is reopened last, only after the record has matched the address.
    if (record_ && record_->address == address_ && file_.reopen()) {
        // A ".part" as long as the file or longer cannot be checked: start over.
        if (file_.size() > 0 && file_.size() < record_->total) {
            continuing_ = true;
            offset_ = file_.size();
            return true;
        }
    }
    // `file_.open` also drops a ".part" that was just reopened but had an unfit length.
    record_.reset();
    PartRecord::remove(recordPath_);
    return file_.open();
}

void ResumableTransfer::startOver(const HttpResponseHead &head)
{
    continuing_ = false;
    offset_ = 0;
    record_ = PartRecord::fromHead(address_, head);
    // A record that cannot be saved is dropped while the download goes on; `keep` will then remove
    // the ".part", as nothing on disk would describe it.
    if (record_ && !record_->save(recordPath_))
        record_.reset();
    if (!record_)
        PartRecord::remove(recordPath_);
}

bool ResumableTransfer::accept(const HttpResponseHead &head)
{
    if (!continuing_) {
        // An error page fails as it would have. Nothing was asked in part, so only a 200 is the
        // file: a 206 is a piece of it, and any other 2xx no file at all.
        if (head.status < 200 || head.status > 299)
            return true;
        if (head.status == 200) {
            startOver(head);
            return true;
        }
        refusal_ =
            head.status == 206
                ? QStringLiteral("서버가 파일 전체가 아닌 일부만 보냈습니다 (HTTP 206).")
                : QStringLiteral("서버가 파일을 보내지 않았습니다 (HTTP %1).").arg(head.status);
        return false;
    }
    // Only the rest of the same file may be added to the ".part".
    const std::uint64_t rest = record_->total - offset_;
    if (head.status == 206 && head.rangeFirst == static_cast<std::int64_t>(offset_) &&
        head.rangeTotal == static_cast<std::int64_t>(record_->total) &&
        (head.contentLength < 0 || head.contentLength == static_cast<std::int64_t>(rest)) &&
        record_->sameFile(head))
        return true;
    // An error page fails as it would have; what is kept stays for another try.
    if (head.status != 416 && (head.status < 200 || head.status > 299))
        return true;
    if (!file_.restart())
        return false;
    if (head.status == 200) { // the whole file, new or not: take it from the start
        startOver(head);
        return true;
    }
    retry_ = true; // anything else: ask again for the whole file
    return false;
}

HttpClient::TransferResult ResumableTransfer::run(HttpClient &http, const HttpClient::SinkFn &sink,
                                                  const HttpClient::ProgressFn &progress,
                                                  int pumpIntervalMs)
{
    const auto wholeFile = [&](std::uint64_t received, std::uint64_t total) {
        if (continuing_)
            return progress(offset_ + received, record_->total);
        return progress(received, total);
    };
    const auto onHead = [this](const HttpResponseHead &head) { return accept(head); };
    HttpClient::Range range;
    if (continuing_)
        range = {offset_, record_->validator()};
    HttpClient::TransferResult result =
        http.Transfer(address_, sink, wholeFile, pumpIntervalMs, range, onHead);
    if (result.outcome == HttpClient::Outcome::Refused && retry_) {
        retry_ = false;
        continuing_ = false;
        offset_ = 0;
        result = http.Transfer(address_, sink, wholeFile, pumpIntervalMs, {}, onHead);
    }
    if (result.outcome == HttpClient::Outcome::Refused && result.message.isEmpty())
        result.message = refusal_.isEmpty() ? file_.error() : refusal_;
    return result;
}

bool ResumableTransfer::complete() const
{
    // Without a record there is no total to compare, so any size passes.
    return !record_ || file_.size() == record_->total;
}

bool ResumableTransfer::keep()
{
    // `file_.keep` comes last because it closes the file. A length equal to the total is not kept,
    // as `open` would refuse it next time.
    if (record_ && file_.size() > 0 && file_.size() < record_->total && file_.keep())
        return true;
    forget();
    return false;
}

void ResumableTransfer::forget()
{
    file_.discard();
    PartRecord::remove(recordPath_);
    record_.reset();
}

} // namespace morvane

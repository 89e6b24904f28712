#pragma once

#include "download/part_record.h"
#include "platform/http_client.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace morvane {

class TempTarget;

// One download into a `TempTarget`, continuing what an earlier failed transfer of the same
// address kept there, and keeping what this one got when it fails in turn. The record of what
// the ".part" holds lives beside it (".part.json").
class ResumableTransfer
{
public:
    ResumableTransfer(TempTarget &file, const QString &address);

    // Reopens a kept ".part" when its record fits this address, or starts a fresh one. False
    // with the file's error when neither can be opened.
    bool open();
    // The transfer. A continuation that the server does not answer with exactly the rest of
    // the same file starts over from byte 0; a request for the whole file takes only a 200.
    // `progress` counts bytes of the whole file.
    HttpClient::TransferResult run(HttpClient &http, const HttpClient::SinkFn &sink,
                                   const HttpClient::ProgressFn &progress, int pumpIntervalMs);

    // Whether the file holds all the bytes the server announced.
    bool complete() const;
    // Leaves the ".part" and its record for the next transfer, when there is something to
    // continue; otherwise removes them. True when kept.
    bool keep();
    // Removes the ".part" and its record.
    void forget();

private:
    bool accept(const HttpResponseHead &head);
    void startOver(const HttpResponseHead &head);

    TempTarget &file_;
    QString address_;
    QString recordPath_;
    std::optional<PartRecord> record_;
    std::uint64_t offset_ = 0; // bytes before the body being received
    QString refusal_;          // why an answer was not taken, for the user
    bool continuing_ = false;
    bool retry_ = false;
};

} // namespace morvane

#pragma once

#include "platform/http_client.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

namespace morvane {

// What a kept ".part" holds, stored beside it: the address it came from, the validator the
// server gave for it and the size of the whole file. The bytes held are the ".part"'s length.
struct PartRecord
{
    // A record is some 100 bytes; anything much larger is none of ours.
    static constexpr qint64 kMaxFileBytes = 4096;

    QString address;
    QByteArray etag;         // a strong ETag, or empty
    QByteArray lastModified; // used when there is no ETag
    std::uint64_t total = 0;

    // The value for If-Range.
    QByteArray validator() const { return etag.isEmpty() ? lastModified : etag; }
    // Whether `head`, an answer for a part of the file, names the same file: it must carry the
    // validator recorded, byte for byte.
    bool sameFile(const HttpResponseHead &head) const;

    // The record for a whole-file answer, when it can be continued at all: it needs a length
    // and a validator that If-Range may carry (a weak ETag may not).
    static std::optional<PartRecord> fromHead(const QString &address, const HttpResponseHead &head);

    // The record in the file at `path`. The file is left from an earlier run, so anything
    // that is not a small, plain, well-formed record gives nothing.
    static std::optional<PartRecord> load(const QString &path);
    // Replaces the file at `path`: a link there is replaced, never written through, and anything
    // else that is no regular file is left alone. False when it cannot, or when the text would
    // be too large for load to take back (an old record is gone either way).
    bool save(const QString &path) const;
    // Removes a record or a link at `path`; a pipe, a device or a folder there stays.
    static void remove(const QString &path);

    // The file's text, and the record in such a text (nothing unless it is well-formed).
    QByteArray toJson() const;
    static std::optional<PartRecord> fromJson(const QByteArray &text);

    bool operator==(const PartRecord &) const = default;
};

} // namespace morvane

// The reader of an answer's header lines on arbitrary bytes, one line per "\n": whatever a
// server sends, the fields hold together, and a line's end (CRLF as curl hands it over, or
// none) changes nothing.
#include "platform/http_client.h"

#include <QByteArray>
#include <QList>
#include <cstdint>

using namespace morvane;

namespace {

void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

bool trimmed(const QByteArray &text)
{
    return text == text.trimmed();
}

bool same(const HttpResponseHead &a, const HttpResponseHead &b)
{
    return a.contentLength == b.contentLength && a.etag == b.etag &&
           a.lastModified == b.lastModified && a.rangeFirst == b.rangeFirst &&
           a.rangeTotal == b.rangeTotal;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    HttpResponseHead bare, crlf;
    for (const QByteArray &line : bytes.split('\n')) {
        ReadResponseHeader(line, bare);
        ReadResponseHeader(QByteArray(line + "\r\n"), crlf);
        check(same(bare, crlf));
        check(bare.contentLength >= -1);
        // A range is whole or absent, and lies inside its file.
        check((bare.rangeFirst < 0) == (bare.rangeTotal < 0));
        check(bare.rangeFirst < 0 || bare.rangeFirst < bare.rangeTotal);
        check(bare.rangeFirst >= -1 && bare.rangeTotal >= -1);
        check(trimmed(bare.etag) && trimmed(bare.lastModified));
        check(bare.status == 0); // the status is curl's to say, never a header's
    }
    return 0;
}

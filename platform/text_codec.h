#pragma once

#include <QByteArray>
#include <QString>

namespace morvane {

// Code page 949 (the feed's encoding) to UTF-16. Invalid or truncated sequences become
// U+FFFD; decoding never stops early.
QString DecodeCp949(QByteArrayView bytes);

// The string-list round trip the feed text goes through: split at CRLF, lone CR or lone LF,
// stop at the first NUL, then join with CRLF after every line, the last one included.
QString NormalizeLines(QStringView text);

// The "ANSI" 8-bit text of this platform is UTF-8: lossless, and digits and "(" stay single
// bytes. Unpaired surrogates become "?".
QByteArray ToAnsi(QStringView text);
QString FromAnsi(QByteArrayView bytes);

} // namespace morvane

#pragma once

#include <QByteArray>
#include <QString>

namespace morvane {

// Code page 949 (the feed's encoding) to UTF-16, as iconv maps it. Invalid or truncated
// sequences become U+FFFD (a well-formed pair that maps to nothing is one); decoding never stops
// early.
QString DecodeCp949(QByteArrayView bytes);

// The string-list round trip the feed text goes through: split at CRLF, lone CR or lone LF,
// stop at the first NUL, then join with CRLF after every line, the last one included.
QString NormalizeLines(QStringView text);

// The "ANSI" 8-bit text of this platform is UTF-8: lossless, and digits and "(" stay single
// bytes. Unpaired surrogates become "?".
QByteArray ToAnsi(QStringView text);
QString FromAnsi(QByteArrayView bytes);

// The feed's road in one pass: ToAnsi(NormalizeLines(DecodeCp949(bytes))), byte for byte, without
// holding the UTF-16 text and its line-split copy beside the result.
QByteArray Cp949ToAnsiText(QByteArrayView bytes);

} // namespace morvane

#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace morvane {

// Code page 949 (the feed's encoding) to UTF-16, as iconv maps it. Invalid or truncated
// sequences become U+FFFD (a well-formed pair that maps to nothing is one); decoding never stops
// early.
QString DecodeCp949(QByteArrayView bytes);

// The reverse, for text that came from DecodeCp949 (a settings file in the Windows ANSI code
// page): nothing when some character has no code in code page 949.
std::optional<QByteArray> EncodeCp949(QStringView text);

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

#pragma once

#include <QByteArray>
#include <QString>

namespace morvane {

// Code page 949 (the feed's encoding) to UTF-16, as iconv maps it. Invalid or truncated
// sequences become U+FFFD (a well-formed pair that maps to nothing is one); decoding never stops
// early.
QString DecodeCp949(QByteArrayView bytes);

// Builds the code page 949 decoder's lookup tables now, on this thread, instead of at the first
// decode (about 0.2 ms). Safe from any thread, once or many times.
void PrepareCp949();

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
// The same text written at `out`, which must hold Cp949ToAnsiTextBound(bytes.size()) bytes, and
// ended there with a NUL; returns its length (without the NUL).
qsizetype Cp949ToAnsiTextInto(QByteArrayView bytes, char *out);
qsizetype Cp949ToAnsiTextBound(qsizetype size);

// Cp949ToAnsiTextInto for a text that comes piece by piece, as a body off the network: what the
// pieces have of whole lines is converted as it comes, and only a line begun but not ended is
// kept aside. `out` must hold Cp949ToAnsiTextBound(total) bytes for the `total` bytes to come.
class Cp949TextStream
{
public:
    Cp949TextStream(char *out, qsizetype total);
    Cp949TextStream(const Cp949TextStream &) = delete;
    Cp949TextStream &operator=(const Cp949TextStream &) = delete;

    // False, taking nothing, for a piece that would pass the `total` bytes announced.
    bool add(QByteArrayView piece);
    // Ends the text with a NUL, as Cp949ToAnsiTextInto does, and returns its length; nothing is
    // added after.
    qsizetype finish();

private:
    void convert(QByteArrayView bytes);

    char *const out_;
    char *const limit_;
    char *d_;
    char *readyTo_; // where the pages made ready ahead end
    const qsizetype total_;
    qsizetype taken_ = 0;
    QByteArray carry_;   // the line begun, not yet ended
    bool ended_ = false; // a NUL came: the text ends there
};

} // namespace morvane

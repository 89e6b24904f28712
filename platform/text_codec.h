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

// Cp949ToAnsiText for a text that comes in pieces: the pieces appended one after the other give
// the same text as the whole at once, wherever they were cut, so a body is decoded as it arrives
// and never held whole.
class Cp949AnsiDecoder
{
public:
    // `expectedBytes`: the body's length when it is known, to size the text once.
    explicit Cp949AnsiDecoder(qsizetype expectedBytes = 0);
    // The same, told once the length is known; before the first piece only.
    void expect(qsizetype bytes);
    void append(QByteArrayView piece);
    // The text of all pieces; the decoder is then empty again.
    QByteArray finish();

private:
    void makeRoom(qsizetype more);
    void grow();

    // A block's worst case (three bytes for each of 4096), a 4-byte store, the final CRLF.
    static constexpr qsizetype kRoom = 3 * 4096 + 8;
    QByteArray out_; // its size is its capacity; `used_` bytes of it are text
    qsizetype used_ = 0;
    qsizetype afterBreak_ = 0;   // where the last line break's CRLF ends
    unsigned char heldLead_ = 0; // a lead byte that ended the last piece
    bool afterCr_ = false;       // the last piece ended in CR: an LF starting this one is its
    bool ended_ = false;         // a NUL came: nothing after it is text
    bool sized_ = false;         // the room was made for the body's known length
};

} // namespace morvane

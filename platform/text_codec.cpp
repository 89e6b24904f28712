#include "platform/text_codec.h"

#include <QHash>
#include <QtEndian>
#include <cstdint>
#include <cstring>

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "packed UTF-8 stores assume little-endian");

namespace morvane {

namespace {

#include "platform/cp949_table.inc"

constexpr char16_t kReplacement = 0xFFFD;

// The double-byte structure of code page 949 (Unified Hangul Code).
bool isLeadByte(unsigned char b)
{
    return b >= 0x81 && b <= 0xFE;
}

bool isTrailByte(unsigned char b)
{
    return (b >= 0x41 && b <= 0x5A) || (b >= 0x61 && b <= 0x7A) || (b >= 0x81 && b <= 0xFE);
}

// UTF-8 of one BMP character packed for a single 4-byte store: bytes 0-2 in memory order, the
// length in the top byte.
std::uint32_t packUtf8(char16_t c)
{
    if (c < 0x80)
        return (1u << 24) | c;
    if (c < 0x800)
        return (2u << 24) | ((0x80u | (c & 0x3F)) << 8) | (0xC0u | (c >> 6));
    return (3u << 24) | ((0x80u | (c & 0x3F)) << 16) | ((0x80u | ((c >> 6) & 0x3F)) << 8) |
           (0xE0u | (c >> 12));
}

// Code page 949 as iconv maps it, asked at build time once for every byte pair and every high
// single byte (see gen_cp949_table): calling iconv per run of Hangul made decoding the slowest
// step of a feed load, and asking it for the table took milliseconds at every start. Lead bytes
// (0x81-0xFE) are never characters of their own in this code page, so a byte is looked up as a
// pair first.
class Cp949Table
{
public:
    Cp949Table()
    {
        for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
            bool three = true;
            for (unsigned trail = 0; trail <= 0xFF; ++trail) {
                if (const char16_t c = pairs_[lead - 0x81][trail]) {
                    fast_[lead - 0x80][trail] = packUtf8(c);
                    three = three && c >= 0x800;
                }
            }
            threeByteLead_[lead - 0x80] = three;
        }
    }

    // One character from `p` (a byte of 0x80 or above) onward; moves `p` past it. A well-formed
    // pair that maps to nothing is one bad character: resuming at its trail byte would eat the
    // byte after it too. Any other bad or cut-off byte is one bad character of its own.
    char16_t decode(const unsigned char *&p, const unsigned char *end) const
    {
        const unsigned char b = *p;
        if (isLeadByte(b) && end - p >= 2) {
            const unsigned char trail = p[1];
            if (const char16_t c = pairs_[b - 0x81][trail]) {
                p += 2;
                return c;
            }
            if (isTrailByte(trail)) {
                p += 2;
                return kReplacement;
            }
        }
        ++p;
        return b >= 0x80 && singles_[b - 0x80] ? singles_[b - 0x80] : kReplacement;
    }

    // The packed UTF-8 (see packUtf8) of the mapped pair `lead`, `trail`, or 0.
    std::uint32_t pairUtf8(unsigned char lead, unsigned char trail) const
    {
        return fast_[lead - 0x80][trail];
    }

    // True when every pair mapped under `lead` (0x80 or above) is three bytes of UTF-8: Hangul and
    // Hanja rows, not the symbol rows.
    bool threeByteLead(unsigned char lead) const { return threeByteLead_[lead - 0x80]; }

private:
    static constexpr const char16_t (&singles_)[0x80] = kCp949Singles;
    static constexpr const char16_t (&pairs_)[0x7E][0x100] = kCp949Pairs;
    std::uint32_t fast_[0x80][0x100] = {}; // by high byte - 0x80, then the next byte
    bool threeByteLead_[0x80] = {};
};

const Cp949Table &cp949()
{
    static const Cp949Table table; // immutable once built
    return table;
}

// Bytes that go to the 8-bit text unchanged: ASCII other than NUL, CR and LF.
bool isPlain(unsigned char b)
{
    return b < 0x80 && b != 0 && b != '\r' && b != '\n';
}

// Eight bytes that are all plain, tested at once.
bool allPlain(std::uint64_t v)
{
    constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    const auto hasByte = [](std::uint64_t x, unsigned char c) {
        const std::uint64_t y = x ^ (ones * c);
        return ((y - ones) & ~y & highs) != 0;
    };
    return (v & highs) == 0 && !hasByte(v, 0) && !hasByte(v, '\r') && !hasByte(v, '\n');
}

// Stores a packed character; writes four bytes, so the buffer keeps one spare byte.
char *putUtf8(char *dst, std::uint32_t packed)
{
    std::memcpy(dst, &packed, sizeof packed); // little-endian: bytes 0-2 land in order
    return dst + (packed >> 24);
}

} // namespace

std::optional<QByteArray> EncodeCp949(QStringView text)
{
    // Rare (a settings file written back), so the reverse table is made at the first call.
    static const QHash<char16_t, std::uint16_t> codes = [] {
        QHash<char16_t, std::uint16_t> h;
        for (unsigned b = 0x80; b < 0x100; ++b)
            if (const char16_t c = kCp949Singles[b - 0x80])
                h.insert(c, static_cast<std::uint16_t>(b));
        for (unsigned lead = 0x81; lead < 0xFF; ++lead)
            for (unsigned trail = 0; trail < 0x100; ++trail)
                if (const char16_t c = kCp949Pairs[lead - 0x81][trail]; c && !h.contains(c))
                    h.insert(c, static_cast<std::uint16_t>(lead << 8 | trail));
        return h;
    }();
    QByteArray out;
    out.reserve(text.size() * 2);
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        const auto found = codes.constFind(c);
        if (found == codes.cend())
            return std::nullopt;
        if (*found > 0xFF)
            out += static_cast<char>(*found >> 8);
        out += static_cast<char>(*found & 0xFF);
    }
    return out;
}

QString DecodeCp949(QByteArrayView bytes)
{
    QString out;
    if (bytes.isEmpty())
        return out;
    // Each input byte yields at most one UTF-16 unit (a double-byte sequence yields one).
    out.reserve(bytes.size());
    out.resize(bytes.size());
    char16_t *const begin = reinterpret_cast<char16_t *>(out.data());
    char16_t *dst = begin;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *const end = p + bytes.size();
    const Cp949Table &table = cp949();
    while (p < end) {
        if (*p < 0x80)
            *dst++ = *p++;
        else
            *dst++ = table.decode(p, end);
    }
    out.truncate(dst - begin);
    return out;
}

Cp949AnsiDecoder::Cp949AnsiDecoder(qsizetype expectedBytes)
{
    expect(expectedBytes);
}

void Cp949AnsiDecoder::expect(qsizetype bytes)
{
    // Room for the text of a Hangul-rich body (a pair becomes three bytes) without the worst
    // case's half again: the text grows when it needs to.
    if (bytes <= 0 || used_ > 0 || !out_.isEmpty())
        return;
    makeRoom(bytes + bytes / 4);
    sized_ = true;
}

void Cp949AnsiDecoder::makeRoom(qsizetype more)
{
    // reserve() first: resize() alone rounds a new buffer up to a power of two.
    out_.reserve(used_ + more + kRoom);
    out_.resize(out_.capacity());
}

void Cp949AnsiDecoder::grow()
{
    // Sized from the length, the text overruns it by little; of unknown length it doubles, so a
    // block too small to be moved by pages is copied only a few times.
    makeRoom(sized_ ? out_.size() / 4 : out_.size());
}

void Cp949AnsiDecoder::append(QByteArrayView piece)
{
    if (ended_ || piece.isEmpty())
        return;
    const auto *p = reinterpret_cast<const unsigned char *>(piece.data());
    const auto *const end = p + piece.size();
    const Cp949Table &table = cp949();
    if (afterCr_) {
        afterCr_ = false;
        if (*p == '\n' && ++p == end)
            return;
    }
    if (out_.size() - used_ < kRoom)
        grow();
    char *d = out_.data() + used_;
    if (heldLead_) {
        // A lead byte that ended the last piece, with its trail byte now: what decode takes of
        // the two is what it would have taken of them in one piece.
        const unsigned char pair[2] = {heldLead_, *p};
        const unsigned char *q = pair;
        heldLead_ = 0;
        d = putUtf8(d, packUtf8(table.decode(q, pair + 2)));
        p += (q - pair) - 1;
    }
    afterCr_ = end[-1] == '\r';

    // Room is made per block for its worst case (three bytes for every input byte), so the inner
    // loops check nothing.
    constexpr qsizetype kBlock = 4096;
    while (p < end) {
        if (out_.data() + out_.size() - d < kRoom) {
            used_ = d - out_.data();
            grow();
            d = out_.data() + used_;
        }
        const auto *const blockEnd = p + qMin<qsizetype>(end - p, kBlock);
        // Runs of one kind each get a loop of their own: Hangul comes in words of mapped pairs
        // with single spaces between them, markup in runs of plain ASCII. A pair may end one byte
        // past the block: the room covers it.
        // In Hangul and Hanja rows the output moves on by three bytes whatever the table holds, so
        // the next store does not wait for the table.
        const auto *const pairsEnd = qMin(blockEnd, end - 1);
        while (p < blockEnd) {
            while (p < pairsEnd) {
                const unsigned char b = *p;
                if (b >= 0x80) {
                    const std::uint32_t packed = table.pairUtf8(b, p[1]);
                    if (!packed)
                        break;
                    if (table.threeByteLead(b)) {
                        std::memcpy(d, &packed, sizeof packed);
                        d += 3;
                    } else {
                        d = putUtf8(d, packed);
                    }
                    p += 2;
                } else if (b == ' ') {
                    *d++ = ' ';
                    ++p;
                } else {
                    break;
                }
            }
            while (blockEnd - p >= 8) {
                std::uint64_t v;
                std::memcpy(&v, p, sizeof v);
                if (!allPlain(v))
                    break;
                std::memcpy(d, &v, sizeof v);
                d += 8;
                p += 8;
            }
            while (p < blockEnd && isPlain(*p))
                *d++ = static_cast<char>(*p++);
            if (p == blockEnd)
                break;
            const unsigned char b = *p;
            if (b == '\r' || b == '\n') {
                *d++ = '\r';
                *d++ = '\n';
                ++p;
                if (b == '\r' && p < end && *p == '\n')
                    ++p;
                afterBreak_ = d - out_.data();
            } else if (b == 0) {
                // NUL: the text ends here, whatever comes after it.
                ended_ = true;
                afterCr_ = false;
                p = end;
                break;
            } else if (b >= 0x80 && end - p == 1 && isLeadByte(b)) {
                heldLead_ = b; // its trail byte comes with the next piece
                p = end;
                break;
            } else if (b >= 0x80 && !(end - p >= 2 && table.pairUtf8(b, p[1]))) {
                d = putUtf8(d, packUtf8(table.decode(p, end))); // bad, cut off or a single byte
            }
            // Anything else is a mapped pair or plain ASCII: the loops above take it.
        }
    }
    used_ = d - out_.data();
}

QByteArray Cp949AnsiDecoder::finish()
{
    if (used_ == 0 && !heldLead_) {
        *this = Cp949AnsiDecoder();
        return {};
    }
    if (out_.size() - used_ < kRoom)
        makeRoom(0);
    char *d = out_.data() + used_;
    if (heldLead_) {
        const unsigned char *q = &heldLead_;
        d = putUtf8(d, packUtf8(cp949().decode(q, q + 1))); // cut off by the end
        heldLead_ = 0;
    }
    if (d - out_.data() != afterBreak_) {
        *d++ = '\r';
        *d++ = '\n';
    }
    out_.truncate(d - out_.data());
    out_.squeeze(); // the text lives through the parse: give back the room kept for growing
    QByteArray text = std::move(out_);
    *this = Cp949AnsiDecoder();
    return text;
}

QByteArray Cp949ToAnsiText(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return {};
    Cp949AnsiDecoder decoder(bytes.size());
    decoder.append(bytes);
    return decoder.finish();
}

QString NormalizeLines(QStringView text)
{
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    if (nul >= 0)
        text = text.first(nul);
    QString out;
    if (text.isEmpty())
        return out;
    out.reserve(text.size() + text.size() / 16 + 2);
    qsizetype lineStart = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c != u'\r' && c != u'\n')
            continue;
        out.append(text.sliced(lineStart, i - lineStart));
        out.append(u"\r\n");
        if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
            ++i;
        lineStart = i + 1;
    }
    if (lineStart < n) {
        out.append(text.sliced(lineStart));
        out.append(u"\r\n");
    }
    return out;
}

QByteArray ToAnsi(QStringView text)
{
    return text.toUtf8();
}

QString FromAnsi(QByteArrayView bytes)
{
    return QString::fromUtf8(bytes);
}

} // namespace morvane

#pragma once

// Code page 949 decoded the slow way, for the fuzzer to compare the pair table against: iconv is
// asked about every character on its own, with the same rules for what is bad. Asking it about
// whole runs does not work as a reference: for some unassigned pairs (A2 E8, for one) glibc
// reports the error after moving past the pair, for others (C9 A1) before it.

#include <QByteArrayView>
#include <QString>
#include <iconv.h>

namespace morvane::fuzz {

inline QString DecodeCp949ByIconv(QByteArrayView bytes)
{
    const auto isLead = [](unsigned char b) { return b >= 0x81 && b <= 0xFE; };
    const auto isTrail = [](unsigned char b) {
        return (b >= 0x41 && b <= 0x5A) || (b >= 0x61 && b <= 0x7A) || (b >= 0x81 && b <= 0xFE);
    };
    iconv_t cd = iconv_open("UTF-16LE", "CP949");
    // The one character that exactly these bytes make, or 0.
    const auto one = [&](const char *from, size_t n) -> char16_t {
        char16_t unit[2] = {};
        char *in = const_cast<char *>(from);
        char *out = reinterpret_cast<char *>(unit);
        size_t inLeft = n, outLeft = sizeof unit;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1) || inLeft != 0 ||
            outLeft != sizeof unit - sizeof(char16_t))
            return 0;
        return unit[0];
    };
    QString out;
    for (qsizetype i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            out += QChar(char16_t(b));
            ++i;
            continue;
        }
        if (isLead(b) && i + 1 < bytes.size()) {
            if (const char16_t c = one(bytes.data() + i, 2)) {
                out += QChar(c);
                i += 2;
                continue;
            }
            if (isTrail(static_cast<unsigned char>(bytes[i + 1]))) {
                out += QChar(0xFFFD);
                i += 2;
                continue;
            }
        }
        const char16_t single = isLead(b) ? 0 : one(bytes.data() + i, 1);
        out += QChar(single ? single : char16_t(0xFFFD));
        ++i;
    }
    if (cd != reinterpret_cast<iconv_t>(-1))
        iconv_close(cd);
    return out;
}

} // namespace morvane::fuzz

#pragma once

// The code page 949 decoder as it was before the pair table: iconv asked for every run of
// non-ASCII bytes. Kept for the fuzzer to compare the table against.

#include <QByteArrayView>
#include <QString>
#include <cerrno>
#include <iconv.h>

namespace morvane::fuzz {

inline QString DecodeCp949ByIconv(QByteArrayView bytes)
{
    const auto isLead = [](unsigned char b) { return b >= 0x81 && b <= 0xFE; };
    const auto isTrail = [](unsigned char b) {
        return (b >= 0x41 && b <= 0x5A) || (b >= 0x61 && b <= 0x7A) || (b >= 0x81 && b <= 0xFE);
    };
    QString out;
    if (bytes.isEmpty())
        return out;
    out.resize(bytes.size());
    char16_t *const begin = reinterpret_cast<char16_t *>(out.data());
    char16_t *dst = begin;
    const char *src = bytes.data();
    const char *const end = src + bytes.size();
    iconv_t cd = iconv_open("UTF-16LE", "CP949");
    while (src < end) {
        while (src < end && static_cast<unsigned char>(*src) < 0x80)
            *dst++ = static_cast<char16_t>(*src++);
        if (src == end)
            break;
        const char *runEnd = src;
        while (runEnd < end && static_cast<unsigned char>(*runEnd) >= 0x80)
            ++runEnd;
        if (runEnd < end)
            ++runEnd; // a trail byte may be ASCII
        char *in = const_cast<char *>(src);
        size_t inLeft = static_cast<size_t>(runEnd - src);
        while (inLeft > 0) {
            char *outPtr = reinterpret_cast<char *>(dst);
            size_t outLeft = static_cast<size_t>(out.size() - (dst - begin)) * sizeof(char16_t);
            const size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
            dst = reinterpret_cast<char16_t *>(outPtr);
            if (r != static_cast<size_t>(-1) || (errno != EILSEQ && errno != EINVAL))
                break;
            const size_t bad = inLeft >= 2 && isLead(static_cast<unsigned char>(in[0])) &&
                                       isTrail(static_cast<unsigned char>(in[1]))
                                   ? 2
                                   : 1;
            *dst++ = 0xFFFD;
            in += bad;
            inLeft -= bad;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
        src = in;
    }
    iconv_close(cd);
    out.truncate(dst - begin);
    return out;
}

} // namespace morvane::fuzz

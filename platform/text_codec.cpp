#include "platform/text_codec.h"

#include <cerrno>
#include <iconv.h>

namespace morvane {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// The double-byte structure of code page 949 (Unified Hangul Code).
bool isLeadByte(char c)
{
    const auto b = static_cast<unsigned char>(c);
    return b >= 0x81 && b <= 0xFE;
}

bool isTrailByte(char c)
{
    const auto b = static_cast<unsigned char>(c);
    return (b >= 0x41 && b <= 0x5A) || (b >= 0x61 && b <= 0x7A) || (b >= 0x81 && b <= 0xFE);
}

class Iconv
{
public:
    Iconv() : cd_(iconv_open("UTF-16LE", "CP949")) {}
    ~Iconv()
    {
        if (cd_ != reinterpret_cast<iconv_t>(-1))
            iconv_close(cd_);
    }
    Iconv(const Iconv &) = delete;
    Iconv &operator=(const Iconv &) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

} // namespace

QString DecodeCp949(QByteArrayView bytes)
{
    QString out;
    if (bytes.isEmpty())
        return out;
    // Each input byte yields at most one UTF-16 unit (a double-byte sequence yields one).
    out.resize(bytes.size());
    char16_t *const begin = reinterpret_cast<char16_t *>(out.data());
    char16_t *dst = begin;

    const char *src = bytes.data();
    const char *const end = src + bytes.size();

    Iconv cd;
    while (src < end) {
        // Plain ASCII is the same in CP949; copying it directly keeps the markup cheap.
        while (src < end && static_cast<unsigned char>(*src) < 0x80)
            *dst++ = static_cast<char16_t>(*src++);
        if (src == end)
            break;
        const char *runEnd = src;
        while (runEnd < end && static_cast<unsigned char>(*runEnd) >= 0x80)
            ++runEnd;
        // A double-byte character may end in an ASCII-range trail byte; hand iconv one more.
        if (runEnd < end)
            ++runEnd;
        if (!cd.ok()) {
            while (src < runEnd)
                *dst++ = kReplacement, ++src;
            continue;
        }
        char *in = const_cast<char *>(src);
        size_t inLeft = static_cast<size_t>(runEnd - src);
        while (inLeft > 0) {
            char *outPtr = reinterpret_cast<char *>(dst);
            size_t outLeft = static_cast<size_t>(out.size() - (dst - begin)) * sizeof(char16_t);
            const size_t r = iconv(cd.get(), &in, &inLeft, &outPtr, &outLeft);
            dst = reinterpret_cast<char16_t *>(outPtr);
            if (r != static_cast<size_t>(-1))
                break;
            if (errno == EILSEQ || errno == EINVAL) {
                // A well-formed pair that maps to nothing is one bad character: resuming at its
                // trail byte would eat the next byte too. Anything else: skip one byte.
                const qsizetype bad = inLeft >= 2 && isLeadByte(in[0]) && isTrailByte(in[1]) ? 2 : 1;
                *dst++ = kReplacement;
                in += bad;
                inLeft -= static_cast<size_t>(bad);
                iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
            } else {
                break; // E2BIG cannot happen: the buffer holds one unit per byte.
            }
        }
        src = in;
    }
    out.truncate(dst - begin);
    return out;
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

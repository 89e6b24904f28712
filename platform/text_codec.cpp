#include "platform/text_codec.h"

#include <cerrno>
#include <iconv.h>

namespace morvane {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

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
                // Skip one byte of a bad or cut-off sequence and go on.
                *dst++ = kReplacement;
                ++in;
                --inLeft;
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

#pragma once

#include <QByteArray>
#include <QString>
#include <iconv.h>

namespace morvane::test {

// Encodes test text as code page 949 with iconv, independently of the decoder under test.
inline QByteArray ToCp949(const QString &text)
{
    const QByteArray in = text.toUtf8();
    QByteArray out(in.size() * 2 + 16, '\0');
    iconv_t cd = iconv_open("CP949", "UTF-8");
    char *src = const_cast<char *>(in.constData());
    size_t srcLeft = static_cast<size_t>(in.size());
    char *dst = out.data();
    size_t dstLeft = static_cast<size_t>(out.size());
    const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1))
        qFatal("test text is not representable in CP949");
    out.truncate(out.size() - static_cast<qsizetype>(dstLeft));
    return out;
}

} // namespace morvane::test

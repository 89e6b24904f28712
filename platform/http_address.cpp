#include "platform/http_address.h"

#include <QUrl>

namespace morvane {

namespace {

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// What may not go on the wire as it stands: controls, the blank, bytes of non-ASCII text and
// the characters RFC 3986 leaves out of every part of an address.
bool needsEscape(char c)
{
    const auto b = static_cast<unsigned char>(c);
    if (b <= 0x20 || b >= 0x7f)
        return true;
    switch (c) {
    case '"':
    case '<':
    case '>':
    case '\\':
    case '^':
    case '`':
    case '{':
    case '|':
    case '}':
        return true;
    default:
        return false;
    }
}

} // namespace

QByteArray EncodedHttpAddress(const QString &url)
{
    const QUrl parsed(url, QUrl::TolerantMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || (scheme != u"http" && scheme != u"https") || parsed.host().isEmpty())
        return {};
    const QString lead = scheme + u"://";
    if (!url.startsWith(lead, Qt::CaseInsensitive))
        return {};

    // QUrl's own encoding would change what the server sees: it decodes escapes of unreserved
    // characters ("%41" becomes "A"), and in TolerantMode a single '%' that starts no escape
    // makes it encode every '%' ("%41" becomes "%2541"). So only the scheme and the authority
    // come from it (the host in its ASCII form, RFC 3492); the rest is the address as written.
    qsizetype rest = url.size();
    for (const char16_t end : {u'/', u'?', u'#'}) {
        const qsizetype at = url.indexOf(QChar(end), lead.size());
        if (at >= 0 && at < rest)
            rest = at;
    }
    QByteArray out = parsed.toEncoded(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
    const QByteArray tail = url.sliced(rest).toUtf8();
    static constexpr char kHex[] = "0123456789ABCDEF";
    bool inFragment = false;
    for (qsizetype i = 0; i < tail.size(); ++i) {
        const char c = tail[i];
        if (c == '%') {
            const bool escape =
                i + 2 < tail.size() && isHexDigit(tail[i + 1]) && isHexDigit(tail[i + 2]);
            out += escape ? "%" : "%25";
        } else if (needsEscape(c) || (c == '#' && inFragment)) {
            const auto b = static_cast<unsigned char>(c);
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0xf];
        } else {
            inFragment = inFragment || c == '#';
            out += c;
        }
    }
    return out;
}

} // namespace morvane

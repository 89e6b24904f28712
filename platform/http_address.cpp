/*
 * Parses the address once, then checks and encodes that same parse.
 */
#include "platform/http_address.h"

#include <QUrl>

namespace morvane {

QByteArray EncodedHttpAddress(const QString &url)
{
    // Tolerant parsing accepts a raw blank, which toEncoded later writes as %20.
    const QUrl parsed(url, QUrl::TolerantMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || (scheme != u"http" && scheme != u"https") || parsed.host().isEmpty())
        return {};
    return parsed.toEncoded();
}

} // namespace morvane

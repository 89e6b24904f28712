#pragma once

#include "feed/rss_item.h"

#include <QByteArray>
#include <QString>

namespace morvane {

class HttpClient;

// Nesting deeper than this is refused before parsing: the parser recurses once per level.
inline constexpr int kMaxXmlDepth = 256;

// Turns a feed body (code page 949) into episodes, the addresses expanded from `urlFormat`.
// Returns false when the text is empty and `items` was left alone; raises morvane::Error for a
// document that does not parse, leaving `items` alone too. The body is let go once decoded, so
// a body moved in is freed before the parse needs its memory.
bool ParseFeed(QByteArray body, const QString &urlFormat, RSSItems &items);

// ParseFeed's second half, for a text Cp949AnsiDecoder made.
bool ParseFeedText(QByteArray text, const QString &urlFormat, RSSItems &items);

// Fetches `url` and decodes its body as it arrives: Cp949ToAnsiText of the body, which is never
// held whole. Raises morvane::Error for a failed request.
QByteArray FetchFeedText(const QString &url, HttpClient &http);

// Fetches `url` and rebuilds `items`. Raises morvane::Error for a failed request or parse;
// `items` then keeps what it held.
void LoadRSS(const QString &url, const QString &urlFormat, HttpClient &http, RSSItems &items);

// True when `text` nests elements no deeper than `limit`, read as the parser reads it: comments,
// CDATA, processing instructions, DOCTYPE and quoted attribute values are skipped.
bool XmlDepthWithin(QByteArrayView text, int limit);

} // namespace morvane

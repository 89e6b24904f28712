#include "feed/feed_loader.h"

#include "feed/title_date.h"
#include "platform/error.h"
#include "platform/http_client.h"
#include "platform/text_codec.h"

#include <cstring>
#include <rapidxml/rapidxml.hpp>

namespace morvane {

namespace {

using Node = rapidxml::xml_node<char>;

bool nameIs(const Node *node, const char *name)
{
    const std::size_t n = std::strlen(name);
    return node->name_size() == n && qstrnicmp(node->name(), name, n) == 0;
}

QByteArray valueOf(const Node *node)
{
    return QByteArray(node->value(), static_cast<qsizetype>(node->value_size()));
}

RSSItem readItem(const Node *item, const QString &urlFormat)
{
    RSSItem record;
    for (const Node *child = item->first_node(); child; child = child->next_sibling()) {
        if (nameIs(child, "title")) {
            record.title = valueOf(child);
            const TitleDate date = ParseTitleDate(record.title);
            record.year = date.year;
            record.month = date.month;
            record.day = date.day;
            record.mp3Url = MakeMp3Url(urlFormat, date.year, date.month, date.day);
        } else if (nameIs(child, "link")) {
            record.link = valueOf(child);
        } else if (nameIs(child, "description")) {
            record.description = valueOf(child);
        } else if (nameIs(child, "pubDate")) {
            record.pubDate = valueOf(child);
        }
    }
    return record;
}

// Skips past `terminator`, or to the end.
qsizetype skipPast(QByteArrayView text, qsizetype from, QByteArrayView terminator)
{
    const qsizetype at = text.indexOf(terminator, from);
    return at < 0 ? text.size() : at + terminator.size();
}

} // namespace

bool XmlDepthWithin(QByteArrayView text, int limit)
{
    int depth = 0;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype lt = text.indexOf('<', i);
        if (lt < 0)
            break;
        i = lt + 1;
        const QByteArrayView rest = text.sliced(i);
        if (rest.startsWith("!--")) {
            i = skipPast(text, i + 3, "-->");
        } else if (rest.startsWith("![CDATA[")) {
            i = skipPast(text, i + 8, "]]>");
        } else if (rest.startsWith('?')) {
            i = skipPast(text, i + 1, "?>");
        } else if (rest.startsWith('!')) {
            // DOCTYPE and the like: brackets of an internal subset may hold '>'.
            int brackets = 0;
            char quote = 0;
            for (; i < n; ++i) {
                const char c = text[i];
                if (quote) {
                    if (c == quote)
                        quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '[') {
                    ++brackets;
                } else if (c == ']') {
                    --brackets;
                } else if (c == '>' && brackets <= 0) {
                    ++i;
                    break;
                }
            }
        } else if (rest.startsWith('/')) {
            if (depth > 0)
                --depth;
            i = skipPast(text, i, ">");
        } else {
            char quote = 0;
            char last = 0;
            for (; i < n; ++i) {
                const char c = text[i];
                if (quote) {
                    if (c == quote)
                        quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                }
                last = c;
            }
            if (i < n)
                ++i;
            if (last != '/' && ++depth > limit)
                return false;
        }
    }
    return true;
}

bool ParseFeed(const QByteArray &body, const QString &urlFormat, RSSItems &items)
{
    QByteArray text = ToAnsi(NormalizeLines(DecodeCp949(body)));
    if (text.isEmpty())
        return false;
    if (!XmlDepthWithin(text, kMaxXmlDepth))
        throw Error(QStringLiteral("RSS 문서의 요소가 너무 깊게 중첩되어 있습니다 (최대 %1단계).")
                        .arg(kMaxXmlDepth));

    // The parser works in place, so `text` must outlive the walk below.
    rapidxml::xml_document<char> doc;
    try {
        doc.parse<0>(text.data());
    } catch (const rapidxml::parse_error &e) {
        const qsizetype offset = e.where<char>() ? e.where<char>() - text.constData() : -1;
        throw Error(QStringLiteral("RSS 문서를 분석할 수 없습니다: %1 (위치 %2)")
                        .arg(QString::fromLatin1(e.what()))
                        .arg(offset));
    }

    RSSItems parsed;
    const Node *root = doc.first_node();
    const Node *channel = root ? root->first_node() : nullptr;
    if (channel) {
        for (const Node *child = channel->first_node(); child; child = child->next_sibling()) {
            if (child->type() == rapidxml::node_element && nameIs(child, "Item"))
                parsed.push_back(readItem(child, urlFormat));
        }
    }
    items = std::move(parsed);
    return true;
}

void LoadRSS(const QString &url, const QString &urlFormat, HttpClient &http, RSSItems &items)
{
    const QByteArray body = http.Get(url);
    ParseFeed(body, urlFormat, items);
}

} // namespace morvane

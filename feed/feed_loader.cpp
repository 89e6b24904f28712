#include "feed/feed_loader.h"

#include "feed/mp3_url_template.h"
#include "feed/title_date.h"
#include "platform/error.h"
#include "platform/http_client.h"
#include "platform/text_codec.h"

#include <algorithm>
#include <exception>
#include <rapidxml/rapidxml.hpp>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace morvane {

namespace {

using Node = rapidxml::xml_node<char>;

// ASCII letters only, as the names compared here are: `lower` is in lower case.
bool nameIs(const Node *node, std::string_view lower)
{
    if (node->name_size() != lower.size())
        return false;
    const char *name = node->name();
    for (std::size_t i = 0; i < lower.size(); ++i) {
        const char c = name[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c) != lower[i])
            return false;
    }
    return true;
}

// A value as a slice of the parsed text, sharing its buffer: no copy and no allocation per text.
// The parser ended every value with a NUL in place, as a QByteArray's data must end. The buffer
// lives as long as any record's text does.
struct SharedSlices
{
    QByteArray::DataPointer &text;

    QByteArray operator()(const rapidxml::xml_base<char> *node) const
    {
        const auto size = static_cast<qsizetype>(node->value_size());
        if (size == 0)
            return QByteArray(node->value(), 0);
        char *value = node->value();
        Q_ASSERT(value >= text.data() && value + size <= text.data() + text.size &&
                 value[size] == '\0');
        text.d_ptr()->ref();
        return QByteArray(QByteArray::DataPointer(text.d_ptr(), value, size));
    }
};

// The channel's own title and image, which every record carries.
struct Channel
{
    QByteArray title;
    QByteArray image;
};

Channel readChannel(const Node *channel, const SharedSlices &valueOf)
{
    Channel c;
    QByteArray itunesImage;
    for (const Node *child = channel->first_node(); child; child = child->next_sibling()) {
        if (child->type() != rapidxml::node_element)
            continue;
        if (nameIs(child, "title") && c.title.isEmpty()) {
            c.title = valueOf(child);
        } else if (nameIs(child, "image") && c.image.isEmpty()) {
            for (const Node *part = child->first_node(); part; part = part->next_sibling())
                if (part->type() == rapidxml::node_element && nameIs(part, "url"))
                    c.image = valueOf(part).trimmed();
        } else if (nameIs(child, "itunes:image") && itunesImage.isEmpty()) {
            for (auto *a = child->first_attribute(); a; a = a->next_attribute())
                if (a->name_size() == 4 && std::string_view(a->name(), 4) == "href")
                    itunesImage = valueOf(a).trimmed();
        }
    }
    if (c.image.isEmpty())
        c.image = itunesImage;
    return c;
}

RSSItem readItem(const Node *item, const Mp3UrlTemplate &urlFormat, const SharedSlices &valueOf,
                 const Channel &channel)
{
    RSSItem record;
    record.channelTitle = channel.title;
    record.channelImage = channel.image;
    for (const Node *child = item->first_node(); child; child = child->next_sibling()) {
        if (nameIs(child, "title")) {
            record.title = valueOf(child);
            const TitleDate date = ParseTitleDate(record.title);
            record.year = date.year;
            record.month = date.month;
            record.day = date.day;
            record.mp3Url = urlFormat.expand(date.year, date.month, date.day);
        } else if (nameIs(child, "link")) {
            record.link = valueOf(child);
        } else if (nameIs(child, "description")) {
            record.description = valueOf(child);
        } else if (nameIs(child, "pubdate")) {
            record.pubDate = valueOf(child);
        }
    }
    return record;
}

// The parser's own character classes, so the scan below splits the text exactly as it does.
using Tables = rapidxml::internal::lookup_tables<0>;

bool isSpace(char c)
{
    return Tables::lookup_whitespace[static_cast<unsigned char>(c)];
}

bool isNameChar(char c)
{
    return Tables::lookup_node_name[static_cast<unsigned char>(c)];
}

bool isAttributeNameChar(char c)
{
    return Tables::lookup_attribute_name[static_cast<unsigned char>(c)];
}

// Follows the markup the way the parser does with flags 0, so the depth counted here is the
// depth it would recurse to. A guess that is looser anywhere (quotes in a name, in a DOCTYPE or in
// an unknown "<!" node) hides nesting from the count. Where the parser would stop with an error
// the scan stops too and lets the parser report it: nothing after that point is ever parsed.
class DepthScan
{
public:
    // The parser sees a C string: it ends at the first NUL. `mayHoldNul` false skips looking for
    // one in a text known to have none.
    explicit DepthScan(QByteArrayView text, bool mayHoldNul = true) : text_(text)
    {
        const qsizetype nul = mayHoldNul ? text_.indexOf('\0') : -1;
        if (nul >= 0)
            text_ = text_.first(nul);
    }

    bool within(int limit)
    {
        int depth = 0;
        for (;;) {
            const qsizetype lt = text_.indexOf('<', i_);
            if (lt < 0)
                return true;
            i_ = lt + 1;
            switch (at(i_)) {
            case '/':
                if (depth == 0 || !closingTag())
                    return true;
                --depth;
                break;
            case '?':
                if (!skipPast(i_ + 1, "?>")) // declaration or processing instruction
                    return true;
                break;
            case '!':
                if (!bang())
                    return true;
                break;
            default: {
                bool opens = false;
                if (!startTag(opens))
                    return true;
                if (opens && ++depth > limit)
                    return false;
                break;
            }
            }
        }
    }

private:
    char at(qsizetype k) const { return k < text_.size() ? text_[k] : '\0'; }

    template <typename Pred> qsizetype skip(qsizetype k, Pred pred) const
    {
        while (pred(at(k)))
            ++k;
        return k;
    }

    bool skipPast(qsizetype from, QByteArrayView terminator)
    {
        const qsizetype found = text_.indexOf(terminator, from);
        if (found < 0)
            return false;
        i_ = found + terminator.size();
        return true;
    }

    // "</name>": only the name and blanks may come before ">".
    bool closingTag()
    {
        const qsizetype k = skip(skip(i_ + 1, isNameChar), isSpace);
        if (at(k) != '>')
            return false;
        i_ = k + 1;
        return true;
    }

    bool bang()
    {
        const QByteArrayView rest = text_.sliced(i_);
        if (rest.startsWith("!--"))
            return skipPast(i_ + 3, "-->");
        if (rest.startsWith("![CDATA["))
            return skipPast(i_ + 8, "]]>");
        if (rest.startsWith("!DOCTYPE") && isSpace(at(i_ + 8)))
            return doctype(i_ + 9);
        return skipPast(i_ + 1, ">"); // any other "<!": up to the first ">", quotes or not
    }

    // Up to ">", with bracketed parts skipped by counting brackets; quotes mean nothing here.
    bool doctype(qsizetype k)
    {
        for (;;) {
            const char c = at(k);
            if (c == '\0')
                return false;
            if (c == '>') {
                i_ = k + 1;
                return true;
            }
            ++k;
            if (c != '[')
                continue;
            for (int brackets = 1; brackets > 0; ++k) {
                const char d = at(k);
                if (d == '\0')
                    return false;
                if (d == '[')
                    ++brackets;
                else if (d == ']')
                    --brackets;
            }
        }
    }

    // "<name attr='v' ...>" opens a level, "<name .../>" does not.
    bool startTag(bool &opens)
    {
        qsizetype k = skip(i_, isNameChar);
        if (k == i_)
            return false;
        k = skip(k, isSpace);
        while (isAttributeNameChar(at(k))) {
            k = skip(skip(k + 1, isAttributeNameChar), isSpace);
            if (at(k) != '=')
                return false;
            k = skip(k + 1, isSpace);
            const char quote = at(k);
            if (quote != '"' && quote != '\'')
                return false;
            const qsizetype close = text_.indexOf(quote, k + 1);
            if (close < 0)
                return false;
            k = skip(close + 1, isSpace);
        }
        if (at(k) == '>') {
            opens = true;
            i_ = k + 1;
            return true;
        }
        if (at(k) == '/' && at(k + 1) == '>') {
            i_ = k + 2;
            return true;
        }
        return false;
    }

    QByteArrayView text_;
    qsizetype i_ = 0;
};

} // namespace

bool XmlDepthWithin(QByteArrayView text, int limit)
{
    return DepthScan(text).within(limit);
}

namespace {

// `text` holds no NUL before `size` and one there; it is parsed in place.
void parseText(char *text, qsizetype size, const QString &urlFormat, RSSItems &items,
               const SharedSlices &valueOf)
{
    if (!DepthScan(QByteArrayView(text, size), false).within(kMaxXmlDepth))
        throw Error(QStringLiteral("RSS 문서의 요소가 너무 깊게 중첩되어 있습니다 (최대 %1단계).")
                        .arg(kMaxXmlDepth));

    rapidxml::xml_document<char> doc;
    try {
        doc.parse<0>(text);
    } catch (const rapidxml::parse_error &e) {
        const qsizetype offset = e.where<char>() ? e.where<char>() - text : -1;
        throw Error(QStringLiteral("RSS 문서를 분석할 수 없습니다: %1 (위치 %2)")
                        .arg(QString::fromLatin1(e.what()))
                        .arg(offset));
    }

    const Mp3UrlTemplate urls(urlFormat);
    RSSItems parsed;
    const Node *root = doc.first_node();
    const Node *channel = root ? root->first_node() : nullptr;
    if (channel) {
        const auto isItem = [](const Node *node) {
            return node->type() == rapidxml::node_element && nameIs(node, "item");
        };
        const Channel about = readChannel(channel, valueOf);
        std::vector<const Node *> itemNodes;
        for (const Node *child = channel->first_node(); child; child = child->next_sibling()) {
            if (isItem(child))
                itemNodes.push_back(child);
        }
        // A long feed's records are made in two halves at once: each is independent of the
        // others, and the parse before them could use only one processor.
        constexpr std::size_t kHalfWorthIt = 2048;
        const std::size_t count = itemNodes.size();
        parsed.resize(count);
        const auto make = [&](std::size_t from, std::size_t to) {
            for (std::size_t i = from; i < to; ++i)
                parsed[i] = readItem(itemNodes[i], urls, valueOf, about);
        };
        std::thread second;
        std::exception_ptr secondFailed;
        std::size_t firstHalf = count;
        if (count >= 2 * kHalfWorthIt) {
            try {
                second = std::thread([&make, &secondFailed, count] {
                    try {
                        make(count / 2, count);
                    } catch (...) {
                        secondFailed = std::current_exception();
                    }
                });
                firstHalf = count / 2;
            } catch (const std::system_error &) {
                // No thread to be had: this one makes them all.
            }
        }
        std::exception_ptr firstFailed;
        try {
            make(0, firstHalf);
        } catch (...) {
            firstFailed = std::current_exception();
        }
        if (second.joinable())
            second.join();
        if (firstFailed || secondFailed)
            std::rethrow_exception(firstFailed ? firstFailed : secondFailed);
    }
    items = std::move(parsed);
}

} // namespace

bool ParseFeed(QByteArray body, const QString &urlFormat, RSSItems &items)
{
    QByteArray text = Cp949ToAnsiText(body);
    body = QByteArray();
    return ParseFeedText(std::move(text), urlFormat, items);
}

bool ParseFeedText(QByteArray text, const QString &urlFormat, RSSItems &items)
{
    if (text.isEmpty())
        return false;
    // The text stops before the body's first NUL, so it holds none. The parser works in place;
    // the records' texts are slices of `text`.
    char *const data = text.data();
    parseText(data, text.size(), urlFormat, items, SharedSlices{text.data_ptr()});
    return true;
}

QByteArray FetchFeedText(const QString &url, HttpClient &http)
{
    Cp949AnsiDecoder decoder;
    http.Get(
        url,
        [&decoder](const char *data, std::size_t size) {
            decoder.append(QByteArrayView(data, static_cast<qsizetype>(size)));
            return true;
        },
        [&decoder, cap = http.options().maxBodyBytes](std::int64_t length) {
            // The length is only the server's word: never room beyond what Get would take.
            if (cap >= 0)
                decoder.expect(static_cast<qsizetype>(std::min(length, cap)));
        });
    return decoder.finish();
}

void LoadRSS(const QString &url, const QString &urlFormat, HttpClient &http, RSSItems &items)
{
    ParseFeedText(FetchFeedText(url, http), urlFormat, items);
}

} // namespace morvane

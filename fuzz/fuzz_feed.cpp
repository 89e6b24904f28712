// The whole feed pipeline, from body bytes to episodes; beside it the pieces that stand in for
// slower or looser ones: the depth scan against the parser, the pair-table decoder against iconv,
// the one-pass text against the functions it joins, and the parsed template against replacing in
// turn.
#include "feed/feed_loader.h"
#include "feed/mp3_url_template.h"
#include "feed/title_date.h"
#include "fuzz/cp949_reference.h"
#include "platform/error.h"
#include "platform/text_codec.h"

#include <QString>
#include <algorithm>
#include <cstdint>
#include <rapidxml/rapidxml.hpp>

using namespace morvane;

namespace {

const QString kFormat = QStringLiteral("http://h/#Y4#/#M2#/#D2#/#M#/#D#.mp3");

int elementDepth(const rapidxml::xml_node<char> *node)
{
    int deepest = 0;
    for (const auto *child = node->first_node(); child; child = child->next_sibling())
        if (child->type() == rapidxml::node_element)
            deepest = std::max(deepest, 1 + elementDepth(child));
    return deepest;
}

void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));

    RSSItems items(1);
    items[0].title = "previous";
    bool replaced = false;
    try {
        replaced = ParseFeed(body, kFormat, items);
    } catch (const Error &e) {
        check(!e.message().isEmpty());
    }
    // Only a parse that succeeded replaces the list.
    if (!replaced)
        check(items.size() == 1 && items[0].title == "previous");
    // Every address is the template filled with the date of the episode's own title.
    for (const RSSItem &item : replaced ? items : RSSItems{}) {
        if (item.mp3Url.isEmpty()) {
            check(item.title.isEmpty() && item.year == 0 && item.month == 0 && item.day == 0);
            continue;
        }
        const TitleDate date = ParseTitleDate(item.title);
        check(date == (TitleDate{item.year, item.month, item.day}));
        check(item.mp3Url == MakeMp3Url(kFormat, item.year, item.month, item.day));
    }

    const QString decoded = DecodeCp949(body);
    check(decoded == fuzz::DecodeCp949ByIconv(body));
    const QByteArray ansiText = ToAnsi(NormalizeLines(decoded));
    check(Cp949ToAnsiText(body) == ansiText);
    // The same text when the body comes in pieces, cut where its first byte says.
    {
        const qsizetype each = size > 0 ? 1 + data[0] % 13 : 1;
        Cp949AnsiDecoder decoder;
        for (qsizetype at = 0; at < body.size(); at += each)
            decoder.append(QByteArrayView(body).sliced(at, qMin(each, body.size() - at)));
        check(decoder.finish() == ansiText);
    }

    // The first bytes as a template, with a date from the next ones.
    const QString format = FromAnsi(body.first(qMin<qsizetype>(body.size(), 16)));
    const int y = size > 16 ? static_cast<signed char>(data[16]) * 40 : 2009;
    const int m = size > 17 ? static_cast<signed char>(data[17]) : 4;
    const int d = size > 18 ? static_cast<signed char>(data[18]) : 7;
    QString inTurn = format;
    inTurn.replace(QStringLiteral("#Y4#"), QString::asprintf("%4d", y), Qt::CaseInsensitive);
    inTurn.replace(QStringLiteral("#M2#"), QString::asprintf("%02d", m), Qt::CaseInsensitive);
    inTurn.replace(QStringLiteral("#M#"), QString::asprintf("%2d", m), Qt::CaseInsensitive);
    inTurn.replace(QStringLiteral("#D2#"), QString::asprintf("%02d", d), Qt::CaseInsensitive);
    inTurn.replace(QStringLiteral("#D#"), QString::asprintf("%2d", d), Qt::CaseInsensitive);
    check(Mp3UrlTemplate(format).expand(y, m, d) == ToAnsi(inTurn));

    // Whatever the scan lets through at a small limit, the parser builds no deeper: open levels up
    // to the limit, and in the deepest one perhaps a self-closed element, which nests nothing.
    constexpr int kLimit = 4;
    if (XmlDepthWithin(body, kLimit)) {
        QByteArray text = body; // the parser writes into its input
        rapidxml::xml_document<char> doc;
        try {
            doc.parse<0>(text.data());
            check(elementDepth(&doc) <= kLimit + 1);
        } catch (const rapidxml::parse_error &) {
        }
    }
    return 0;
}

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
#include <memory>
#include <rapidxml/rapidxml.hpp>
#include <vector>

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
    QString failure;
    try {
        replaced = ParseFeed(body, kFormat, items);
    } catch (const Error &e) {
        failure = e.message();
        check(!failure.isEmpty());
    }
    // Only a parse that succeeded replaces the list.
    if (!replaced)
        check(items.size() == 1 && items[0].title == "previous");

    // Decoded into a buffer of its own and parsed there, the same records or the same error.
    {
        std::vector<char> text(std::size_t(Cp949ToAnsiTextBound(body.size())));
        RSSItems inPlace(1);
        inPlace[0].title = "previous";
        QString error;
        bool parsed = false;
        try {
            parsed = ParseFeedTextInPlace(text.data(), Cp949ToAnsiTextInto(body, text.data()),
                                          kFormat, inPlace);
        } catch (const Error &e) {
            error = e.message();
        }
        check(parsed == replaced && error == failure && inPlace.size() == items.size());
        for (std::size_t i = 0; parsed && i < items.size(); ++i) {
            const RSSItem &a = items[i], &b = inPlace[i];
            check(a.title == b.title && a.link == b.link && a.description == b.description &&
                  a.pubDate == b.pubDate && a.mp3Url == b.mp3Url && a.year == b.year &&
                  a.month == b.month && a.day == b.day);
        }
    }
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
    const QByteArray ansiText = Cp949ToAnsiText(body);
    check(ansiText == ToAnsi(NormalizeLines(decoded)));
    {
        const auto bound = std::size_t(Cp949ToAnsiTextBound(body.size()));
        const std::unique_ptr<char[]> into(new char[bound]);
        const qsizetype written = Cp949ToAnsiTextInto(body, into.get());
        check(QByteArrayView(into.get(), written) == ansiText &&
              into[std::size_t(written)] == '\0');
        // As a body arrives: in pieces whose sizes the input's own bytes give.
        const std::unique_ptr<char[]> streamed(new char[bound]);
        Cp949TextStream stream(streamed.get(), body.size());
        for (qsizetype at = 0, k = 0; at < body.size(); ++k) {
            const qsizetype n =
                qMin<qsizetype>(body.size() - at, 1 + (body[k % body.size()] & 0x3F));
            check(stream.add(QByteArrayView(body).sliced(at, n)));
            at += n;
        }
        const qsizetype streamedSize = stream.finish();
        check(QByteArrayView(streamed.get(), streamedSize) == ansiText &&
              streamed[std::size_t(streamedSize)] == '\0');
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

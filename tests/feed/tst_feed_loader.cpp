/*
 * Checks how a podcast feed, read as code page 949 XML, becomes a list of episode records, and
 * what happens to an existing list when loading fails. Some tests run LoadRSS against a loopback
 * HTTP server whose handler they set first; others hand bytes straight to ParseFeed or
 * XmlDepthWithin. Feeds are written as UTF-8 literals, wrapped by channel(), encoded by ToCp949,
 * and the resulting records are flattened by describe() for comparison with expected strings.
 * Tests that care about replacement start from previous(), so a kept list and a replaced one look
 * different. The server and one HTTP client are shared between tests, and a handler stays in place
 * until another is set.
 */
#include "feed/feed_loader.h"
#include "platform/error.h"
#include "platform/http_client.h"
#include "platform/text_codec.h"
#include "tests/platform/cp949_encode.h"
#include "tests/support/loopback_server.h"

#include <QTest>
#include <memory>

using namespace morvane;
using morvane::test::LoopbackServer;
using morvane::test::ToCp949;

namespace {

// The date found in an item's title fills the marks: "(2009.04.21)" gives "u/20090421.mp3". The
// year is padded to four places with blanks but month and day with zeros, so a zero date gives "u/
// 00000.mp3", as some rows below expect.
const QString kFormat = QStringLiteral("u/#Y4##M2##D2#.mp3");

QString U(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// One record on one line, every field in order, so a table row can state a whole episode.
QString describe(const RSSItem &r)
{
    // The record's bytes are decoded with FromAnsi, while channelTitle is UTF-8 and is left out
    // here together with channelImage; channelTitleAndImage() checks those two. The date is
    // printed without padding, so a record with no date reads "0-0-0".
    return FromAnsi(r.title) + u'|' + FromAnsi(r.link) + u'|' + FromAnsi(r.description) + u'|' +
           FromAnsi(r.pubDate) + u'|' +
           QStringLiteral("%1-%2-%3").arg(r.year).arg(r.month).arg(r.day) + u'|' +
           FromAnsi(r.mp3Url);
}

// Comparing string lists lets QCOMPARE name the first index that differs, which it could not do
// for bare records.
QStringList describe(const RSSItems &items)
{
    QStringList out;
    for (const RSSItem &r : items)
        out << describe(r);
    return out;
}

// What a list holds before a load, to see whether the load replaced it.
RSSItems previous()
{
    // No feed in these tests uses this title or a date in 2000, so finding this record after a
    // load means the list was not touched.
    RSSItem old;
    old.title = "old (2000.01.01)";
    old.mp3Url = "u/20000101.mp3";
    return {old};
}

// The items are put after the channel's own title and link, so the result has exactly one channel
// title, "오를로", outside the items. The text is copied into the returned string, which is why
// callers may pass constData() of a temporary.
QString channel(const char *items)
{
    return U("<rss "
             "version=\"2.0\"><channel><title>오를로</title><link>http://radio.example/</link>\n") +
           U(items) + U("\n</channel></rss>\n");
}

// Opens every element before closing any, so depth is also the deepest nesting: 2 gives
// "<a><a></a></a>". The document is well formed and holds no item.
QByteArray nested(int depth)
{
    return QByteArray("<a>").repeated(depth) + QByteArray("</a>").repeated(depth);
}

} // namespace

// Qt Test runs the private slots in the order declared and pairs each test with the slot of the
// same name plus "_data", so renaming one of a pair means renaming both.
class TestFeedLoader : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void episodes_data();
    void episodes();
    void recordTextsStandAlone();
    void longFeedKeepsItsOrder();
    void channelTitleAndImage_data();
    void channelTitleAndImage();
    void failuresKeepTheList_data();
    void failuresKeepTheList();
    void emptyTextKeepsTheList_data();
    void emptyTextKeepsTheList();
    void redirectIsNotFollowed();
    void connectionRefusedKeepsTheList();
    void loadsAgainAfterTheServerRecovers();
    void requestsCarryTheFixedSettingsAndCookies();
    void depthScan_data();
    void depthScan();
    void depthLimitBoundary();

private:
    void answer(int status, const QByteArray &body);
    // Null until initTestCase() has run. Being declared before http_, the server is destroyed
    // after the client.
    std::unique_ptr<LoopbackServer> server_;
    HttpClient http_;
};

// Qt Test calls this once before the first test. It sets no handler, so a test that needs a reply
// must install its own.
void TestFeedLoader::initTestCase()
{
    server_ = std::make_unique<LoopbackServer>();
    server_->start();
}

void TestFeedLoader::answer(int status, const QByteArray &body)
{
    // A std::string keeps the length, so a body with a NUL inside reaches the client whole. The
    // handler takes status and bytes by value because it runs after answer() has returned.
    const std::string bytes = body.toStdString();
    server_->setHandler([status, bytes](const httplib::Request &, httplib::Response &res) {
        res.status = status;
        // The header claims UTF-8 on purpose: the body is read as code page 949 whatever it says.
        res.set_content(bytes, "text/xml; charset=utf-8");
    });
}

void TestFeedLoader::episodes_data()
{
    QTest::addColumn<QString>("feed");
    QTest::addColumn<QStringList>("expected");

    // The fields are title, link, description, pubDate, date and address, in that order. The
    // second record has no pubDate, which shows as two bars side by side.
    const QString first = U("오를로 (2009.04.21)|http://radio.example/1|첫 곡 & 사연|Tue, 21 Apr "
                            "2009|2009-4-21|u/20090421.mp3");
    const QString second =
        U("오를로 (2009.04.20)|http://radio.example/2|둘째 날||2009-4-20|u/20090420.mp3");
    const char *twoItems =
        "<item><title>오를로 (2009.04.21)</title><link>http://radio.example/1</link>"
        "<description>첫 곡 &amp; 사연</description><pubDate>Tue, 21 Apr 2009</pubDate></item>\n"
        "<item><title>오를로 (2009.04.20)</title><link>http://radio.example/2</link>"
        "<description>둘째 날</description></item>";

    QTest::newRow("rss 2.0") << channel(twoItems) << QStringList{first, second};
    // Names match in any case but only as a whole: the trailing <items> element must not add a
    // third record.
    QTest::newRow("item and field names in any case")
        << channel("<ITEM><TITLE>오를로 (2009.04.21)</TITLE><Link>http://radio.example/1</Link>"
                   "<DESCRIPTION>첫 곡 &amp; 사연</DESCRIPTION><pubdate>Tue, 21 Apr "
                   "2009</pubdate></ITEM>"
                   "<iTeM><title>오를로 (2009.04.20)</title><LINK>http://radio.example/2</LINK>"
                   "<Description>둘째 날</Description></iTeM><items><title>no</title></items>")
        << QStringList{first, second};
    QTest::newRow("declaration, comments, DOCTYPE and PI before the root")
        << U("<?xml version=\"1.0\" encoding=\"euc-kr\"?>\n<!-- 오를로 -->\n"
             "<!DOCTYPE rss [ <!ENTITY x \"<y>\"> ]>\n<?xml-stylesheet href=\"s.xsl\"?>\n") +
               channel(twoItems)
        << QStringList{first, second};
    // The root's first child node is taken as the channel. A comment does not count as a node, so
    // the channel is still found here, whereas the text in "text before the channel" does count
    // and hides it.
    QTest::newRow("comment before the channel is no node")
        << U("<rss><!-- c --><channel><item><title>(2009.04.21)</title></item></channel></rss>")
        << QStringList{U("(2009.04.21)||||2009-4-21|u/20090421.mp3")};
    // CDATA gives the title no text, but the title element was there, so the address is still
    // expanded, with a zero date. Compare "item without title still counts", where the address
    // stays empty.
    QTest::newRow("cdata title")
        << channel("<item><title><![CDATA[오를로 (2009.04.21)]]></title></item>")
        << QStringList{U("||||0-0-0|u/   00000.mp3")};
    // The five predefined entities and both number forms are decoded: &#54620; is 한 and &#xAE00;
    // is 글. An unknown entity such as &nbsp; and a lone & stay as written.
    QTest::newRow("entities and character references")
        << channel("<item><title>A &amp; B &lt;&gt;&quot;&apos; &#54620;&#xAE00; &nbsp; & "
                   "(2009.04.21)</title></item>")
        << QStringList{U("A & B <>\"' 한글 &nbsp; & (2009.04.21)||||2009-4-21|u/20090421.mp3")};
    // A lone CR, a lone LF and a CRLF pair each come out as one CRLF. The leading blanks stay, and
    // the date is still found with text on both sides of it.
    QTest::newRow("blanks and line breaks kept, as CRLF")
        << channel("<item><title>  (2009.04.21)\n 끝 "
                   "</title><description>\r줄\r\n바꿈\n</description></item>")
        << QStringList{U("  (2009.04.21)\r\n 끝 ||\r\n줄\r\n바꿈\r\n||2009-4-21|u/20090421.mp3")};
    // The later title replaces both the text and the date taken from the earlier one, so the
    // address follows 2010.05.06.
    QTest::newRow("last title decides")
        << channel(
               "<item><title>(2009.04.21)</title><link>l</link><title>(2010.05.06)</title></item>")
        << QStringList{U("(2010.05.06)|l|||2010-5-6|u/20100506.mp3")};
    QTest::newRow("item without title still counts")
        << channel("<item><link>http://radio.example/3</link></item><item/>")
        << QStringList{U("|http://radio.example/3|||0-0-0|"), U("||||0-0-0|")};
    QTest::newRow("empty title element expands zeros")
        << channel("<item><title/></item>") << QStringList{U("||||0-0-0|u/   00000.mp3")};
    // Reading stops at the first child element: neither the text inside <b> nor the text after it
    // joins the title.
    QTest::newRow("value is the first text run")
        << channel("<item><title>앞 (2009.04.21)<b>굵게</b>뒤</title><other>x</other></item>")
        << QStringList{U("앞 (2009.04.21)||||2009-4-21|u/20090421.mp3")};
    // Only the number of closing tags matters for the structure, not their names.
    QTest::newRow("closing names are not compared")
        << U("<rss><channel><item><title>(2009.04.21)</tilte></x></chanel></rsss>")
        << QStringList{U("(2009.04.21)||||2009-4-21|u/20090421.mp3")};
    QTest::newRow("root and channel names do not matter")
        << U("<feed><list><Item><title>(2009.04.21)</title></Item></list></feed>")
        << QStringList{U("(2009.04.21)||||2009-4-21|u/20090421.mp3")};
    // The quoted "x>y" must not end the channel tag at its inner >.
    QTest::newRow("attributes are ignored")
        << U("<rss a='1'><channel b=\"x>y\"><item id=\"7\"><title "
             "lang='ko'>(2009.04.21)</title></item></channel></rss>")
        << QStringList{U("(2009.04.21)||||2009-4-21|u/20090421.mp3")};

    // From here on the rows parse without error but yield no record. The expected empty list means
    // the old record was removed, unlike an empty body, which leaves the list alone (see
    // emptyTextKeepsTheList).
    QTest::newRow("text before the channel")
        << U("<rss>글<channel><item><title>t</title></item></channel></rss>") << QStringList{};
    QTest::newRow("items one level deeper")
        << U("<rss><channel><group><item><title>t</title></item></group></channel></rss>")
        << QStringList{};
    QTest::newRow("items beside the channel")
        << U("<rss><channel/><item><title>t</title></item></rss>") << QStringList{};
    QTest::newRow("root without children") << U("<rss/>") << QStringList{};
    QTest::newRow("empty root") << U("<rss></rss>") << QStringList{};
    QTest::newRow("declaration only") << U("<?xml version=\"1.0\"?>") << QStringList{};
    QTest::newRow("only blanks") << U("  \n\t ") << QStringList{};
    QTest::newRow("only a comment") << U("<!-- 없음 -->") << QStringList{};
}

void TestFeedLoader::episodes()
{
    QFETCH(QString, feed);
    QFETCH(QStringList, expected);
    answer(200, ToCp949(feed));
    // Starting with an old record makes the rows that expect nothing meaningful: with an empty
    // start they would pass even if the load did nothing.
    RSSItems items = previous();
    LoadRSS(server_->url("/program/rss.php?pgNo=1"), kFormat, http_, items);
    QCOMPARE(describe(items), expected);
}

// The texts point into one buffer the parse left behind: each must still end with a NUL, outlive
// the body, and change alone.
void TestFeedLoader::recordTextsStandAlone()
{
    // Declared outside the block so that the records live on after body is destroyed; the checks
    // below then read them without their source.
    RSSItems items;
    {
        const QByteArray body = ToCp949(channel(
            "<item><title>첫 (2009.04.21)</title><link>l1</link><description>d1</description>"
            "<pubDate>p1</pubDate></item><item><title>둘 "
            "(2009.04.20)</title><link>l2</link></item>"));
        QVERIFY(ParseFeed(body, kFormat, items));
    }
    QCOMPARE(items.size(), std::size_t(2));
    // Equal lengths rule out two faults at once: a text running on into its neighbour in the
    // buffer, and a NUL inside the counted size.
    for (const RSSItem &r : items)
        for (const QByteArray *text : {&r.title, &r.link, &r.description, &r.pubDate})
            QCOMPARE(qstrlen(text->constData()), std::size_t(text->size()));
    // The copy may share its bytes with the original, so the append, the single-byte write and the
    // erase below must each leave it as it was. The address also stays the same after the title
    // changes, since it was made during the parse.
    RSSItems copy = items;
    items[0].title.append("!");
    items[0].link[0] = 'L';
    items.erase(items.begin() + 1);
    QCOMPARE(describe(items), QStringList{U("첫 (2009.04.21)!|L1|d1|p1|2009-4-21|u/20090421.mp3")});
    // The extra parentheses are needed: the preprocessor would otherwise split the macro's
    // arguments at the comma inside the braces.
    QCOMPARE(describe(copy), (QStringList{U("첫 (2009.04.21)|l1|d1|p1|2009-4-21|u/20090421.mp3"),
                                          U("둘 (2009.04.20)|l2|||2009-4-20|u/20090420.mp3")}));
}

// A feed long enough to be read in parts: every record in the document's order, each with its
// own texts and address.
void TestFeedLoader::longFeedKeepsItsOrder()
{
    constexpr int kCount = 5001;
    QString feed;
    // Days stop at 28, so every month and day pair is a real date. Record 2500 has month 1 + 2500
    // % 12 = 5 and day 1 + 2500 % 28 = 9, giving "(2009.05.09)". Dates repeat every 84 records, so
    // it is the link that identifies a record.
    for (int i = 0; i < kCount; ++i)
        feed += QStringLiteral("<item><title>회 %1 (2009.%2.%3)</title><link>l%1</link></item>")
                    .arg(i)
                    .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                    .arg(1 + i % 28, 2, 10, QLatin1Char('0'));
    const QByteArray body = ToCp949(channel(feed.toUtf8().constData()));
    RSSItems items;
    QVERIFY(ParseFeed(body, kFormat, items));
    QCOMPARE(items.size(), std::size_t(kCount));
    // Looks at both ends and around the middle, that is 0, 1, 2499, 2500, 2501 and 5000, where
    // records lost, doubled or swapped between parts would show.
    for (int i : {0, 1, kCount / 2 - 1, kCount / 2, kCount / 2 + 1, kCount - 1}) {
        const RSSItem &r = items[std::size_t(i)];
        QCOMPARE(r.link, "l" + QByteArray::number(i));
        QCOMPARE(r.day, 1 + i % 28);
        QCOMPARE(r.mp3Url, QStringLiteral("u/2009%1%2.mp3")
                               .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                               .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                               .toUtf8());
    }
}

// Each record carries its channel's title and image address: <image><url>, else the
// itunes:image's href, else none. An item's own title or image is not the channel's.
void TestFeedLoader::channelTitleAndImage_data()
{
    QTest::addColumn<QString>("extra");
    QTest::addColumn<QByteArray>("image");
    // The item has a title and an image of its own, so taking either for the channel's would
    // change the result in every row.
    const QString item =
        U("<item><title>첫 (2009.04.21)</title><image><url>http://i/item.png</url></image></item>");
    QTest::newRow("none") << item << QByteArray();
    // The blanks around the address in <url> are expected to be trimmed.
    QTest::newRow("image url") << U("<image><title>t</title><url> http://i/a.png </url></image>") +
                                      item
                               << QByteArray("http://i/a.png");
    QTest::newRow("itunes image") << U("<itunes:image href=\"http://i/b.jpg\"/>") + item
                                  << QByteArray("http://i/b.jpg");
    // The channel's image is found even after the items, and <image><url> wins although the
    // itunes:image comes first in the document.
    QTest::newRow("both, after the items")
        << item +
               U("<itunes:image href=\"http://i/b.jpg\"/><image><url>http://i/a.png</url></image>")
        << QByteArray("http://i/a.png");
}

void TestFeedLoader::channelTitleAndImage()
{
    QFETCH(QString, extra);
    QFETCH(QByteArray, image);
    RSSItems items;
    QVERIFY(ParseFeed(ToCp949(channel(extra.toUtf8().constData())), kFormat, items));
    QCOMPARE(items.size(), std::size_t(1));
    // Compared as UTF-8, unlike the record's other texts, which describe() decodes with FromAnsi.
    QCOMPARE(QString::fromUtf8(items[0].channelTitle), U("오를로"));
    QCOMPARE(items[0].channelImage, image);
}

void TestFeedLoader::failuresKeepTheList_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");

    const QString parse = U("RSS 문서를 분석할 수 없습니다: ");
    const QString deep = U("RSS 문서의 요소가 너무 깊게 중첩되어 있습니다 (최대 256단계).");
    const QByteArray good = ToCp949(channel("<item><title>(2009.04.21)</title></item>"));
    // Both status rows send a valid feed, so only the status can be what makes the load fail.
    QTest::newRow("404") << 404 << good << U("404");
    QTest::newRow("500") << 500 << good << U("500");
    QTest::newRow("cut off") << 200 << good.left(good.size() / 2)
                             << parse + U("unexpected end of data");
    QTest::newRow("text after the root")
        << 200 << QByteArray("<rss/>junk") << parse + U("expected <");
    QTest::newRow("text before the root")
        << 200 << QByteArray("junk<rss/>") << parse + U("expected <");
    // Only the general prefix is expected here and for the reference above Unicode; the detail
    // after it is left open.
    QTest::newRow("unquoted attribute") << 200 << QByteArray("<rss a=1/>") << parse;
    QTest::newRow("reference without ;")
        << 200 << QByteArray("<rss>&#65</rss>") << parse + U("expected ;");
    // One past the last Unicode code point, 10FFFF.
    QTest::newRow("reference above unicode") << 200 << QByteArray("<rss>&#x110000;</rss>") << parse;
    // Well formed apart from its depth, so the depth message is the only acceptable outcome.
    QTest::newRow("nesting bomb") << 200 << nested(100000) << deep;
    // The quote belongs to the element's name. A scan that took it for the start of a string would
    // skip to the closing quote at the very end and miss all 50000 open elements. The next two
    // rows try the same inside <! and DOCTYPE.
    QTest::newRow("bomb behind a quote in a name")
        << 200 << QByteArray("<r><a\"b>") + QByteArray("<x>").repeated(50000) + "\"" << deep;
    QTest::newRow("bomb behind a quote in <!")
        << 200 << QByteArray("<r><!x \">") + QByteArray("<x>").repeated(50000) + "\"" << deep;
    QTest::newRow("bomb behind a quote in DOCTYPE")
        << 200 << QByteArray("<!DOCTYPE r \"><r>") + QByteArray("<x>").repeated(50000) + "\""
        << deep;
}

void TestFeedLoader::failuresKeepTheList()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    answer(status, body);
    RSSItems items = previous();
    try {
        LoadRSS(server_->url("/rss"), kFormat, http_, items);
        // Reached only if LoadRSS returns normally, which is a failure in every row.
        QFAIL("no error");
    } catch (const Error &e) {
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
    }
    // Checked after the exception was caught: a failed load must leave the caller's list exactly
    // as it was.
    QCOMPARE(describe(items), describe(previous()));
}

void TestFeedLoader::emptyTextKeepsTheList_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("empty body") << QByteArray();
    // The length is given because a plain literal would end at its first NUL and make this row the
    // same as the empty body. It is 1 for the NUL plus 37 for the markup. The text counts as empty
    // although an item follows.
    QTest::newRow("nul first") << QByteArray("\0<rss><channel><item/></channel></rss>", 38);
}

void TestFeedLoader::emptyTextKeepsTheList()
{
    QFETCH(QByteArray, body);
    answer(200, body);
    RSSItems items = previous();
    // No exception is expected: empty text is not an error, yet it does not clear the list either.
    LoadRSS(server_->url("/rss"), kFormat, http_, items);
    QCOMPARE(describe(items), describe(previous()));
}

void TestFeedLoader::redirectIsNotFollowed()
{
    // The target serves a valid feed, so following the redirect would show twice: the old record
    // would be gone and a second request would be logged.
    const std::string good =
        ToCp949(channel("<item><title>(2009.04.21)</title></item>")).toStdString();
    server_->setHandler([good](const httplib::Request &req, httplib::Response &res) {
        if (req.path == "/old")
            res.set_redirect("/new", 302);
        else
            res.set_content(good, "text/xml");
    });
    // Drops what earlier tests logged, so the count at the end covers this load alone.
    server_->clearRequests();
    RSSItems items = previous();
    try {
        LoadRSS(server_->url("/old"), kFormat, http_, items);
        QFAIL("no error");
    } catch (const Error &e) {
        QVERIFY2(e.message().contains(u"302"), qPrintable(e.message()));
    }
    QCOMPARE(describe(items), describe(previous()));
    QCOMPARE(server_->requests().size(), size_t(1));
}

void TestFeedLoader::connectionRefusedKeepsTheList()
{
    RSSItems items = previous();
    // The port has no listener, so the failure comes from the connection itself and not from an
    // HTTP status.
    const QString url = QStringLiteral("http://127.0.0.1:%1/rss").arg(test::UnusedLoopbackPort());
    QVERIFY_THROWS_EXCEPTION(Error, LoadRSS(url, kFormat, http_, items));
    QCOMPARE(describe(items), describe(previous()));
}

void TestFeedLoader::loadsAgainAfterTheServerRecovers()
{
    RSSItems items;
    answer(503, "busy");
    QVERIFY_THROWS_EXCEPTION(Error, LoadRSS(server_->url("/rss"), kFormat, http_, items));
    QVERIFY(items.empty());
    answer(200, ToCp949(channel("<item><title>(2009.04.21)</title></item>")));
    // Uses the same client as the failed load, so an earlier error must not stop the next request.
    LoadRSS(server_->url("/rss"), kFormat, http_, items);
    QCOMPARE(describe(items), QStringList{U("(2009.04.21)||||2009-4-21|u/20090421.mp3")});
}

void TestFeedLoader::requestsCarryTheFixedSettingsAndCookies()
{
    const std::string body = ToCp949(channel("")).toStdString();
    server_->setHandler([body](const httplib::Request &, httplib::Response &res) {
        res.set_header("Set-Cookie", "PHPSESSID=f00d; Path=/");
        res.set_content(body, "text/xml");
    });
    server_->clearRequests();
    // A client of its own starts without cookies from other tests, which the check for an empty
    // first Cookie header depends on. Both loads must share it, since the cookie is kept in the
    // client between them.
    HttpClient http;
    RSSItems items;
    LoadRSS(server_->url("/program/rss.php?pgNo=1"), kFormat, http, items);
    LoadRSS(server_->url("/program/rss.php?pgNo=1"), kFormat, http, items);
    const auto seen = server_->requests();
    QCOMPARE(seen.size(), size_t(2));
    for (const auto &request : seen) {
        QCOMPARE(request.method, std::string("GET"));
        QCOMPARE(request.version, std::string("HTTP/1.0"));
        QCOMPARE(request.header("Accept"), std::string("text/html, */*"));
        QCOMPARE(request.header("User-Agent"),
                 std::string("Mozilla/3.0 (compatible; Indy Library)"));
    }
    QCOMPARE(seen[0].header("Cookie"), std::string());
    // Only the name and value go back to the server; the Path attribute stays out of the header.
    QCOMPARE(seen[1].header("Cookie"), std::string("PHPSESSID=f00d"));
}

// Each row at limit 2: the scan must count exactly what the parser would nest.
void TestFeedLoader::depthScan_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("within");

    const auto row = [](const char *name, const char *text, bool within) {
        QTest::newRow(name) << QByteArray(text) << within;
    };
    row("two levels", "<a><b></b></a>", true);
    // A self-closing element adds no level, so <c/> inside two open elements is still within 2,
    // while the opened <c> in the next row is not.
    row("three levels", "<a><b><c/></b></a>", true);
    row("three open", "<a><b><c></c></b></a>", false);
    row("siblings do not add up", "<a><b></b><b></b><b/></a>", true);
    // "</b >" must count as a closing tag, and the scan must go on after the first root has closed
    // to reach the three open elements behind it.
    row("closing with blanks", "<a><b></b ></a><a><b><c>", false);
    row("self-closing with attributes", "<a><b x='1' y=\"2\"/><b/></a>", true);
    row("markup in attribute values", "<a x='<b><c><d>' y=\"/>\"><b></b></a>", true);
    row("markup in a comment", "<a><!-- <b><c><d> --></a>", true);
    row("markup in cdata", "<a><![CDATA[<b><c><d>]]></a>", true);
    row("markup in a PI", "<?p <b><c><d> ?><a></a>", true);
    row("markup in a DOCTYPE subset", "<!DOCTYPE a [ <!ENTITY e '<b><c><d>'> ]><a></a>", true);
    // In this and the next three rows the quote is not around an attribute value, so the elements
    // after it still count and the third level must be seen.
    row("quote in a name hides nothing", "<a\"><b><c>\"</c></b></a>", false);
    row("quote in an attribute name hides nothing", "<a><b \"=''><c>\"</c></b></a>", false);
    row("quote in <! hides nothing", "<a><!x \"><b><c>\"</c></b></a>", false);
    row("quote in DOCTYPE hides nothing", "<!DOCTYPE a \"><a><b><c>\"></c></b></a>", false);
    // Here and in the next row the markup is broken before a third level opens. The parser would
    // nest nothing beyond that point, so the scan reports the depth as within the limit and leaves
    // the error to the parser.
    row("unclosed comment stops the parser", "<a><!-- <b><c>", true);
    row("bad tag stops the parser", "<a><b =''><c><d>", true);
    // Subtracting 1 drops the literal's closing NUL but keeps the one inside. Two elements are
    // open before it, and <c><d> after it must not count.
    static const char withNul[] = "<a><b>\0<c><d>";
    QTest::newRow("text ends at NUL as for the parser")
        << QByteArray(withNul, sizeof withNul - 1) << true;
}

void TestFeedLoader::depthScan()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, within);
    QCOMPARE(XmlDepthWithin(text, 2), within);
}

void TestFeedLoader::depthLimitBoundary()
{
    RSSItems items = previous();
    // The limit itself is still allowed. The parse succeeds and, as the document has no item,
    // empties the list, so it has to be refilled before the second half.
    QVERIFY(ParseFeed(nested(kMaxXmlDepth), kFormat, items));
    QVERIFY(items.empty());
    items = previous();
    // One level more must throw and leave the list alone.
    QVERIFY_THROWS_EXCEPTION(Error, ParseFeed(nested(kMaxXmlDepth + 1), kFormat, items));
    QCOMPARE(describe(items), describe(previous()));
}

// Supplies main() with a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in a .cpp file and not in a header.
QTEST_GUILESS_MAIN(TestFeedLoader)
#include "tst_feed_loader.moc"

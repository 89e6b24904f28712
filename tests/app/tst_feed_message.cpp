#include "app/feed_message.h"
#include "app/shared_region.h"

#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <memory>
#include <sys/mman.h> // memfd_create
#include <unistd.h>

using namespace morvane;

Q_DECLARE_METATYPE(morvane::FeedMessage)

namespace {

RSSItem item(const char *title, const char *link, const char *description, int day)
{
    RSSItem i;
    i.title = title;
    i.link = link;
    i.description = description;
    i.pubDate = "Tue, 22 Dec 2026 06:00:00 +0900";
    i.year = 2026;
    i.month = 12;
    i.day = day;
    i.mp3Url = "http://127.0.0.1/orlo_202612" + QByteArray::number(day) + "_down.mp3";
    return i;
}

FeedMessage parsed(RSSItems items, QByteArray cookies)
{
    FeedMessage m;
    m.kind = FeedMessage::Kind::Parsed;
    m.cookies = std::move(cookies);
    m.items = std::move(items);
    return m;
}

QByteArray encoded(const FeedMessage &m)
{
    const FeedMessageWriter writer(m);
    if (!writer.valid())
        return {};
    QByteArray bytes(qsizetype(writer.size()), Qt::Uninitialized);
    writer.copyTo(bytes.data());
    return bytes;
}

// `bytes` in a memory file mapped as the program maps the helper's message: read-only, so a
// write into it would crash the test.
std::unique_ptr<SharedRegion> mapped(QByteArrayView bytes)
{
    const int fd = memfd_create("tst_feed_message", MFD_CLOEXEC);
    if (fd < 0)
        return nullptr;
    std::unique_ptr<SharedRegion> region;
    if (::write(fd, bytes.data(), std::size_t(bytes.size())) == bytes.size())
        region = SharedRegion::Map(fd, std::size_t(bytes.size()));
    ::close(fd);
    return region;
}

bool readMapped(QByteArrayView bytes, FeedMessage &message)
{
    const auto region = mapped(bytes);
    return region && ReadFeedMessage(*region, message);
}

FeedMessage sample()
{
    return parsed({item("오를로 (2026-12-22)", "http://a/1", "첫 <b>회</b>", 22),
                   item("", "", "", 0), item("(12/20)", "http://a/3", "", 20)},
                  "127.0.0.1\tFALSE\t/\tFALSE\t0\tvisit\tfirst\n");
}

} // namespace

class TestFeedMessage : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void cutShortIsRefused();
    void damagedIsRefusedOrRead();
    void placedTextsStayWhereTheyAre();
    void memoryGoesWithTheLastText();
    void silentWriterMeetsTheDeadline();
};

void TestFeedMessage::roundTrip_data()
{
    QTest::addColumn<FeedMessage>("message");
    QTest::newRow("episodes, empty texts among them") << sample();
    QTest::newRow("a feed without episodes") << parsed({}, {});
    RSSItems many;
    for (int i = 0; i < 2000; ++i) // texts of odd and even lengths, over many pages
        many.push_back(item(i % 2 ? "오를로 방송" : "오를로 방송 ", "http://a/",
                            QByteArray(100 + i % 7, 'd').constData(), i % 28));
    QTest::newRow("many texts") << parsed(many, {});
    FeedMessage failed;
    failed.kind = FeedMessage::Kind::Failed;
    failed.error = QStringLiteral("서버가 오류를 알렸습니다: 500");
    failed.cookies = "127.0.0.1\tFALSE\t/\tFALSE\t0\tvisit\tfirst\n";
    QTest::newRow("a failure and its cookies") << failed;
    QTest::newRow("no text in the answer") << FeedMessage{};
}

void TestFeedMessage::roundTrip()
{
    QFETCH(FeedMessage, message);
    const QByteArray bytes = encoded(message);
    QVERIFY(!bytes.isEmpty());
    FeedMessage read;
    QVERIFY(readMapped(bytes, read));
    QCOMPARE(read.kind, message.kind);
    QCOMPARE(read.cookies, message.cookies);
    QCOMPARE(read.error, message.error);
    QCOMPARE(read.items.size(), message.items.size());
    for (std::size_t i = 0; i < read.items.size(); ++i) {
        const RSSItem &a = read.items[i], &b = message.items[i];
        QCOMPARE(a.title, b.title);
        QCOMPARE(a.link, b.link);
        QCOMPARE(a.description, b.description);
        QCOMPARE(a.pubDate, b.pubDate);
        QCOMPARE(a.mp3Url, b.mp3Url);
        QCOMPARE(a.year, b.year);
        QCOMPARE(a.month, b.month);
        QCOMPARE(a.day, b.day);
        // A slice ends as any array's data does, and changing it touches no other record.
        QCOMPARE(a.title.constData()[a.title.size()], '\0');
    }
    if (!read.items.empty()) {
        // Changed, a text is copied first: the memory it was read from is read-only.
        RSSItem copy = read.items[0];
        copy.title[0] = 'X';
        copy.link.append("more");
        QCOMPARE(read.items[0].title, message.items[0].title);
        QCOMPARE(read.items[1].title, message.items[1].title);
    }
}

// A message cut short anywhere is refused.
void TestFeedMessage::cutShortIsRefused()
{
    const QByteArray whole = encoded(sample());
    QVERIFY(!whole.isEmpty());
    for (qsizetype size = 0; size < whole.size(); ++size) {
        FeedMessage m;
        m.error = QStringLiteral("untouched");
        QVERIFY2(!readMapped(QByteArrayView(whole).first(size), m), qPrintable(QString::number(size)));
        QCOMPARE(m.error, QStringLiteral("untouched"));
    }
}

// Any byte changed: read or refused, never a text outside its buffer.
void TestFeedMessage::damagedIsRefusedOrRead()
{
    const QByteArray whole = encoded(sample());
    for (qsizetype at = 0; at < whole.size(); ++at) {
        for (const char flip : {char(0xff), char(0x01), char(0x80)}) {
            QByteArray damaged = whole;
            damaged[at] = char(damaged[at] ^ flip);
            FeedMessage m;
            if (readMapped(damaged, m)) {
                for (const RSSItem &i : m.items)
                    QCOMPARE(i.mp3Url.constData()[i.mp3Url.size()], '\0');
            }
        }
    }
}

// A text already where the message keeps its texts (the feed decoded into the memory file): the
// records that are views of it point into it, the others' texts are written after it, and
// writing the message leaves it as it is.
void TestFeedMessage::placedTextsStayWhereTheyAre()
{
    const QByteArray text("<title>오를로 (2026.12.22)</title><link>http://a/1</link>");
    std::vector<char> file(FeedMessageWriter::kPlacedAt + std::size_t(text.size()) + 1);
    char *const placed = file.data() + FeedMessageWriter::kPlacedAt;
    std::memcpy(placed, text.constData(), std::size_t(text.size()) + 1);
    placed[text.indexOf("</title>")] = '\0'; // as the parser ends values in place
    placed[text.indexOf("</link>")] = '\0';
    const qsizetype title = text.indexOf('>') + 1, link = text.indexOf("http");

    FeedMessage m;
    m.kind = FeedMessage::Kind::Parsed;
    RSSItem &i = m.items.emplace_back();
    i.title = QByteArray::fromRawData(placed + title, text.indexOf("</title>") - title);
    i.link = QByteArray::fromRawData(placed + link, text.indexOf("</link>") - link);
    i.description = "not placed";
    i.mp3Url = "http://127.0.0.1/orlo_20261222_down.mp3";
    i.year = 2026;
    const std::vector<char> before = file;
    const FeedMessageWriter writer(m, QByteArrayView(placed, text.size() + 1));
    QVERIFY(writer.valid());
    file.resize(std::size_t(writer.size()));
    writer.copyTo(file.data());
    QVERIFY(std::equal(before.begin() + FeedMessageWriter::kPlacedAt, before.end(),
                       file.begin() + FeedMessageWriter::kPlacedAt));
    // The placed text is the message's only copy of the first two texts.
    QCOMPARE(QByteArrayView(file.data(), qsizetype(file.size())).count("오를로"), 1);

    FeedMessage read;
    QVERIFY(readMapped(QByteArrayView(file.data(), qsizetype(file.size())), read));
    QCOMPARE(read.items.size(), std::size_t(1));
    QCOMPARE(read.items[0].title, QByteArray("오를로 (2026.12.22)"));
    QCOMPARE(read.items[0].link, QByteArray("http://a/1"));
    QCOMPARE(read.items[0].description, QByteArray("not placed"));
    QCOMPARE(read.items[0].pubDate, QByteArray());
    QCOMPARE(read.items[0].mp3Url, i.mp3Url);
    QCOMPARE(read.items[0].year, 2026);
}

// The memory is given back once the last text read from it is gone, and not before; a text
// that outlives the region keeps it.
void TestFeedMessage::memoryGoesWithTheLastText()
{
    const QByteArray bytes = encoded(sample());
    FeedMessage m;
    {
        const auto region = mapped(bytes);
        QVERIFY(region);
        QVERIFY(ReadFeedMessage(*region, m));
        QVERIFY(!region->releaseIfUnused());
        QByteArray title = m.items[0].title;
        QByteArray link = m.items[2].link;
        m = FeedMessage{};
        QVERIFY(!region->releaseIfUnused());
        title.clear();
        QVERIFY(!region->releaseIfUnused());
        link = QByteArray();
        QVERIFY(region->releaseIfUnused());
    }
    QByteArray kept;
    {
        const auto region = mapped(bytes);
        QVERIFY(region);
        QVERIFY(ReadFeedMessage(*region, m));
        kept = m.items[0].title;
        m = FeedMessage{};
    }
    QCOMPARE(kept, sample().items[0].title);
    kept.append("!"); // shared still: copied, not written where it lies
    QCOMPARE(kept, sample().items[0].title + "!");
}

// A helper that hangs: the reader gives up at its deadline instead of waiting for ever.
void TestFeedMessage::silentWriterMeetsTheDeadline()
{
    int fds[2];
    QCOMPARE(pipe(fds), 0);
    QCOMPARE(::write(fds[1], "half", 4), ssize_t(4));
    char got[8];
    QElapsedTimer waited;
    waited.start();
    QVERIFY(!ReadWithin(fds[0], got, sizeof got,
                        std::chrono::steady_clock::now() + std::chrono::milliseconds(200)));
    QVERIFY2(waited.elapsed() >= 150 && waited.elapsed() < 5000,
             qPrintable(QString::number(waited.elapsed())));
    QCOMPARE(::write(fds[1], "more", 4), ssize_t(4));
    QVERIFY(ReadWithin(fds[0], got, 4, std::chrono::steady_clock::now() + std::chrono::seconds(5)));
    QCOMPARE(QByteArray(got, 4), QByteArray("more"));
    ::close(fds[1]);
    QVERIFY(!ReadWithin(fds[0], got, 1, std::chrono::steady_clock::now() + std::chrono::seconds(5)));
    ::close(fds[0]);
}

QTEST_GUILESS_MAIN(TestFeedMessage)
#include "tst_feed_message.moc"

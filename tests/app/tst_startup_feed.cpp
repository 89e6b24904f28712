#include "app/startup_feed.h"
#include "feed/feed_loader.h"
#include "platform/http_client.h"
#include "settings/settings_location.h"
#include "tests/window/window_fixture.h"

#include <QComboBox>
#include <QFile>
#include <QTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace morvane;
using morvane::test::AppFixture;

namespace {

void attach(TfrmMain &main, StartupFeed &feed)
{
    main.setFirstFeed([&feed](const QString &url, const QString &urlFormat, RSSItems &items) {
        return feed.take(url, urlFormat, items);
    });
}

// The start as the entry point runs it: the worker starts before the windows are built.
TfrmMain &startPrefetched(AppFixture &f, std::unique_ptr<StartupFeed> &feed)
{
    feed = std::make_unique<StartupFeed>(PortableLocation(f.exePath()), f.http);
    TfrmMain &main = f.build();
    attach(main, *feed);
    main.FormCreate();
    return main;
}

} // namespace

class TestStartupFeed : public QObject
{
    Q_OBJECT

private slots:
    void listFilledFromTheOneStartupRequest();
    void bodyInPieces_data();
    void bodyInPieces();
    void failureIsReportedBeforeTheWindow();
    void changedAddressIsLoadedAfresh();
    void helperThatDiesIsReplaced();
};

// One request at start-up, its cookie kept for the next request.
void TestStartupFeed::listFilledFromTheOneStartupRequest()
{
    AppFixture f;
    f.writeIni();
    f.server.setFeedCookie("visit=first");
    std::unique_ptr<StartupFeed> feed;
    TfrmMain &w = startPrefetched(f, feed);
    QVERIFY(f.prompts.shown.empty());
    QCOMPARE(f.server.feedRequestCount(), 1);
    QCOMPARE(test::child<QComboBox>(w, "cmbList")->count(),
             int(DemoFeedServer::episodeDates().size()));
    QCOMPARE(test::child<QComboBox>(w, "cmbList")->itemText(0),
             QString::fromUtf8(w.episodes().front().title));
    QCOMPARE(test::child<QComboBox>(w, "cmbList")->currentIndex(), -1);
    // The tray is off: none of its parts were made.
    QVERIFY(!w.findChild<QObject *>(u"TrayIcon"_qs));
    // The list's texts lie where the helper left them, until a later load replaces them.
    QVERIFY(!feed->releaseUnusedTexts());

    f.server.setFeedCookie({});
    QTest::mouseClick(test::child<QToolButton>(w, "sbtnReload"), Qt::LeftButton);
    QCOMPARE(f.server.feedRequestCount(), 2);
    QCOMPARE(f.server.lastRequest().cookie, QByteArray("visit=first"));
    QCOMPARE(test::child<QComboBox>(w, "cmbList")->count(),
             int(DemoFeedServer::episodeDates().size()));
    QVERIFY(feed->releaseUnusedTexts());
}

void TestStartupFeed::bodyInPieces_data()
{
    QTest::addColumn<int>("framing");
    QTest::newRow("length announced") << int(DemoFeedServer::Framing::Pieces);
    QTest::newRow("no length") << int(DemoFeedServer::Framing::PiecesWithoutLength);
}

// A body that comes in pieces, with or without its length told first, makes the same list as
// the same body loaded whole.
void TestStartupFeed::bodyInPieces()
{
    QFETCH(int, framing);
    AppFixture f;
    f.writeIni();
    // Lines of Hangul, plain text and broken bytes, longer than a piece.
    QByteArray body = f.server.defaultFeedBody();
    const QByteArray long_ = QByteArray("\xB0\xA1\xB3\xAA ").repeated(700) + "\xFF\r\n";
    body.replace("<channel>",
                 QByteArray("<channel><description>" + long_ + long_ + "</description>"));
    f.server.setFeedBody(body);
    HttpClient whole;
    RSSItems expected;
    LoadRSS(f.server.feedUrl(), f.server.urlFormat(), whole, expected);

    f.server.setFeedFraming(DemoFeedServer::Framing(framing));
    std::unique_ptr<StartupFeed> feed;
    TfrmMain &w = startPrefetched(f, feed);
    QVERIFY(feed->inHelper());
    QVERIFY(f.prompts.shown.empty());
    QCOMPARE(w.episodes().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const RSSItem &got = w.episodes()[i], &want = expected[i];
        QCOMPARE(got.title, want.title);
        QCOMPARE(got.link, want.link);
        QCOMPARE(got.description, want.description);
        QCOMPARE(got.pubDate, want.pubDate);
        QCOMPARE(got.mp3Url, want.mp3Url);
    }
    QCOMPARE(test::child<QComboBox>(w, "cmbList")->count(), int(expected.size()));
}

// The worker's failure is the first load's failure: one error box during creation, before the
// window shows, and the reload button tries again.
void TestStartupFeed::failureIsReportedBeforeTheWindow()
{
    AppFixture f;
    f.writeIni();
    f.server.setFeedStatus(500);
    std::unique_ptr<StartupFeed> feed;
    TfrmMain &w = startPrefetched(f, feed);
    QVERIFY(!w.isVisible());
    QCOMPARE(f.prompts.shown.size(), std::size_t(1));
    QCOMPARE(f.prompts.shown[0].kind, QStringLiteral("error"));
    QVERIFY2(f.prompts.shown[0].text.contains(QStringLiteral("500")),
             qPrintable(f.prompts.shown[0].text));
    QCOMPARE(test::child<QComboBox>(w, "cmbList")->count(), 0);
    QCOMPARE(f.server.feedRequestCount(), 1);

    f.server.setFeedStatus(200);
    QTest::mouseClick(test::child<QToolButton>(w, "sbtnReload"), Qt::LeftButton);
    QCOMPARE(test::child<QComboBox>(w, "cmbList")->count(),
             int(DemoFeedServer::episodeDates().size()));
    QCOMPARE(f.prompts.shown.size(), std::size_t(1));
}

// Settings that name another feed by the time the window loads one: that feed is loaded.
void TestStartupFeed::changedAddressIsLoadedAfresh()
{
    AppFixture f;
    f.writeIni();
    auto feed = std::make_unique<StartupFeed>(PortableLocation(f.exePath()), f.http);
    f.server.setFeedStatus(404);
    QFile ini(f.iniPath());
    QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write("[RSS]\nURL=" + f.server.feedUrl().toUtf8() +
              "&fresh=1\nFormat=" + f.server.urlFormat().toUtf8() + "\n");
    ini.close();
    TfrmMain &w = f.build();
    attach(w, *feed);
    QTRY_COMPARE(f.server.feedRequestCount(), 1); // the worker's request met the 404
    f.server.setFeedStatus(200);
    w.FormCreate();
    QVERIFY(f.prompts.shown.empty());
    QVERIFY2(f.server.lastRequest().path.endsWith("&fresh=1"),
             f.server.lastRequest().path.constData());
    QCOMPARE(test::child<QComboBox>(w, "cmbList")->count(),
             int(DemoFeedServer::episodeDates().size()));
}

// A helper process that dies in mid-request (killed, out of memory): the program does the work
// itself, and the user sees the list as if nothing had happened.
void TestStartupFeed::helperThatDiesIsReplaced()
{
    AppFixture f;
    f.writeIni();
    f.server.setFeedDelay(1500);
    auto feed = std::make_unique<StartupFeed>(PortableLocation(f.exePath()), f.http);
    QVERIFY(feed->inHelper());
    QTRY_COMPARE(f.server.feedRequestCount(), 1);
    // This thread forked it; it is its only child.
    QFile children(QStringLiteral("/proc/self/task/%1/children").arg(getpid()));
    QVERIFY(children.open(QIODevice::ReadOnly));
    const QList<QByteArray> pids = children.readAll().trimmed().split(' ');
    QCOMPARE(pids.size(), 1);
    QCOMPARE(kill(pids[0].toInt(), SIGKILL), 0);
    f.server.setFeedDelay(0);

    TfrmMain &w = f.build();
    attach(w, *feed);
    w.FormCreate();
    QVERIFY(f.prompts.shown.empty());
    QCOMPARE(f.server.feedRequestCount(), 2);
    QCOMPARE(test::child<QComboBox>(w, "cmbList")->count(),
             int(DemoFeedServer::episodeDates().size()));
    feed.reset();
    QCOMPARE(waitpid(-1, nullptr, WNOHANG), -1); // the helper was reaped
}

QTEST_MAIN(TestStartupFeed)
#include "tst_startup_feed.moc"

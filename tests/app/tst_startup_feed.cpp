#include "app/startup_feed.h"
#include "feed/feed_loader.h"
#include "platform/error.h"
#include "platform/http_client.h"
#include "session/episode_session.h"
#include "settings/settings_location.h"
#include "tests/support/named_child.h"
#include "tests/window/window_fixture.h"

#include <QComboBox>
#include <QFile>
#include <QTest>
#include <QToolButton>

using namespace morvane;
using morvane::test::AppFixture;

namespace {

void attach(TfrmMain &main, StartupFeed &feed)
{
    main.session().setFirstFeed(
        [&feed](const QString &url, const QString &urlFormat, RSSItems &items) {
            return feed.take(url, urlFormat, items);
        });
}

// The start as the entry point runs it: the worker starts before the windows are built.
TfrmMain &startPrefetched(AppFixture &f, std::unique_ptr<StartupFeed> &feed)
{
    f.requireOwnFeed();
    SettingsAtStart read = ReadSettingsAtStart(PortableLocation(f.exePath()));
    feed = std::make_unique<StartupFeed>(read.settings, f.http);
    TfrmMain &main = f.build(std::move(read));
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
    void windowWaitsForASlowFeed();
    void failureIsReportedBeforeTheWindow_data();
    void failureIsReportedBeforeTheWindow();
    void changedAddressIsLoadedAfresh();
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

    f.server.setFeedCookie({});
    QTest::mouseClick(test::child<QToolButton>(w, "sbtnReload"), Qt::LeftButton);
    QCOMPARE(f.server.feedRequestCount(), 2);
    QCOMPARE(f.server.lastRequest().cookie, QByteArray("visit=first"));
    QCOMPARE(test::child<QComboBox>(w, "cmbList")->count(),
             int(DemoFeedServer::episodeDates().size()));
}

// A feed that comes after the windows are built: the window waits for the worker's answer rather
// than asking again.
void TestStartupFeed::windowWaitsForASlowFeed()
{
    AppFixture f;
    f.writeIni();
    f.server.setFeedDelay(300);
    std::unique_ptr<StartupFeed> feed;
    TfrmMain &w = startPrefetched(f, feed);
    QVERIFY(f.prompts.shown.empty());
    QCOMPARE(f.server.feedRequestCount(), 1);
    QCOMPARE(test::child<QComboBox>(w, "cmbList")->count(),
             int(DemoFeedServer::episodeDates().size()));
}

void TestStartupFeed::failureIsReportedBeforeTheWindow_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("status") << 500 << QByteArray();
    QTest::newRow("not a feed") << 200 << QByteArray("<rss><channel><item>");
}

// The worker's failure is the first load's failure: one error box during creation, before the
// window shows, with the text LoadRSS raises for the same answer, and the reload button tries
// again.
void TestStartupFeed::failureIsReportedBeforeTheWindow()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    AppFixture f;
    f.writeIni();
    f.server.setFeedStatus(status);
    if (!body.isEmpty())
        f.server.setFeedBody(body);
    std::unique_ptr<StartupFeed> feed;
    TfrmMain &w = startPrefetched(f, feed);
    QVERIFY(!w.isVisible());
    QCOMPARE(f.prompts.shown.size(), std::size_t(1));
    QCOMPARE(f.prompts.shown[0].kind, QStringLiteral("error"));
    QCOMPARE(test::child<QComboBox>(w, "cmbList")->count(), 0);
    QCOMPARE(f.server.feedRequestCount(), 1);
    HttpClient other;
    RSSItems items;
    try {
        LoadRSS(f.server.feedUrl(), f.server.urlFormat(), other, items);
        QFAIL("LoadRSS met no failure");
    } catch (const Error &e) {
        QCOMPARE(f.prompts.shown[0].text, e.message());
    }

    f.server.setFeedStatus(200);
    f.server.resetFeedBody();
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
    auto feed = std::make_unique<StartupFeed>(
        ReadSettingsAtStart(PortableLocation(f.exePath())).settings, f.http);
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

QTEST_MAIN(TestStartupFeed)
#include "tst_startup_feed.moc"

#include "feed/title_date.h"
#include "platform/error.h"
#include "platform/http_client.h"
#include "platform/media/mpv_player.h"
#include "platform/text_codec.h"
#include "session/download_job.h"
#include "session/episode_session.h"
#include "session/playback_session.h"
#include "tests/support/scripted_prompts.h"
#include "tests/support/test_files.h"
#include "tools/demo_feed_server/demo_feed_server.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace morvane;

namespace {

const QString kNoSelection =
    u"RSS 정보가 분석되지 않았거나 재생하고자 하는 항목을 선택하지 않았습니다."_qs;

// The show's session on a loopback feed, the real client and player, scripted prompts; the
// clipboard and the file manager are recorded.
struct Fixture
{
    QTemporaryDir dir;
    DemoFeedServer server;
    HttpClient http;
    test::ScriptedPrompts prompts;
    MpvMediaPlayer player{MpvMediaPlayer::Options{QStringLiteral("null")}};
    PlaybackSession playback{player, prompts};
    DownloadJob download{http};
    QStringList clipboard;
    QStringList opened;
    bool folderOpens = true;
    std::unique_ptr<EpisodeSession> session;

    Fixture()
    {
        server.start();
        playback.setTicking(false);
        playback.setOpenWaitMs(10);
        Settings settings = DefaultSettings(dir.path() + u'/');
        settings.rssUrl = server.feedUrl();
        settings.urlFormat = server.urlFormat();
        session = std::make_unique<EpisodeSession>(EpisodeSession::Deps{
            .settings = settings,
            .iniPath = dir.filePath(u"morvane.ini"_qs),
            .defaultSavePath = dir.path() + u'/',
            .http = &http,
            .prompts = &prompts,
            .playback = &playback,
            .download = &download,
            .setClipboard = [this](const QString &text) { clipboard << text; },
            .openFolder =
                [this](const QString &folder, std::function<void(const QString &)> failed) {
                    opened << folder;
                    if (!folderOpens)
                        failed(u"no file manager"_qs);
                },
        });
    }
    EpisodeSession &s() { return *session; }
    QString address(int i) const { return FromAnsi(session->episodes()[std::size_t(i)].mp3Url); }
};

RSSItem dated(int year, int month, int day)
{
    RSSItem item;
    item.year = year;
    item.month = month;
    item.day = day;
    return item;
}

} // namespace

class TestEpisodeSession : public QObject
{
    Q_OBJECT
private slots:
    // The list, its selection and the signals of a reload; the start-up's feed is asked once.
    void reloadAndSelection()
    {
        Fixture f;
        QSignalSpy started(&f.s(), &EpisodeSession::reloadStarted);
        QSignalSpy changed(&f.s(), &EpisodeSession::episodesChanged);
        QSignalSpy first(&f.s(), &EpisodeSession::firstFeedArrived);
        QSignalSpy selection(&f.s(), &EpisodeSession::selectionChanged);
        int asked = 0;
        QStringList askedFor;
        f.s().setFirstFeed([&](const QString &url, const QString &format, RSSItems &items) {
            ++asked;
            askedFor = {url, format};
            items = {dated(2009, 4, 7)};
            return true;
        });
        f.s().reload();
        QCOMPARE(asked, 1);
        QCOMPARE(askedFor, (QStringList{f.server.feedUrl(), f.server.urlFormat()}));
        QCOMPARE(f.server.feedRequestCount(), 0);
        QCOMPARE(f.s().episodes().size(), std::size_t(1));
        f.s().select(0);
        f.s().select(0); // no change, no signal
        f.s().select(5); // outside: none
        QCOMPARE(selection.count(), 2);
        QVERIFY(!f.s().selectedIndex());

        f.s().select(0);
        f.s().reload();
        QCOMPARE(asked, 1);
        QCOMPARE(f.server.feedRequestCount(), 1);
        QCOMPARE(f.s().episodes().size(), DemoFeedServer::episodeDates().size());
        QVERIFY(!f.s().selectedIndex()); // every reload starts with nothing selected
        QCOMPARE(started.count(), 2);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(first.count(), 1);
    }

    // A failed reload shows an empty list: nothing can be selected or played from it.
    void failedReloadEmptiesTheList()
    {
        Fixture f;
        f.s().reload();
        f.s().select(1);
        f.server.setFeedStatus(500);
        QSignalSpy loading(&f.s(), &EpisodeSession::loading);
        QVERIFY_THROWS_EXCEPTION(Error, f.s().reload());
        QCOMPARE(loading.count(), 2); // on and off again, also after the error
        QVERIFY(!f.s().listed());
        f.s().select(1);
        QVERIFY(!f.s().selectedIndex());
        f.s().playSelected();
        QCOMPARE(f.prompts.texts(), QStringList{kNoSelection});
        QVERIFY(f.playback.medium().isEmpty());
    }

    void newest_data()
    {
        QTest::addColumn<QList<QList<int>>>("dates");
        QTest::addColumn<int>("newest");
        QTest::newRow("newest first") << QList<QList<int>>{{2009, 4, 7}, {2009, 4, 6}} << 0;
        QTest::newRow("newest below") << QList<QList<int>>{{2009, 3, 31}, {2009, 4, 1}} << 1;
        QTest::newRow("a tie: the first")
            << QList<QList<int>>{{2008, 1, 1}, {2009, 1, 1}, {2009, 1, 1}} << 1;
        QTest::newRow("no dates: the first") << QList<QList<int>>{{0, 0, 0}, {0, 0, 0}} << 0;
        QTest::newRow("empty") << QList<QList<int>>{} << -1;
    }
    void newest()
    {
        QFETCH(QList<QList<int>>, dates);
        QFETCH(int, newest);
        Fixture f;
        f.s().setFirstFeed([&](const QString &, const QString &, RSSItems &items) {
            items.clear();
            for (const QList<int> &d : dates)
                items.push_back(dated(d[0], d[1], d[2]));
            return true;
        });
        f.s().reload();
        QCOMPARE(f.s().newestIndex().value_or(-1), newest);
    }

    // Play, next and previous: the selection follows what plays, the title is the episode's.
    void playAndNeighbours()
    {
        Fixture f;
        f.s().reload();
        QVERIFY(!f.s().hasNextEpisode());
        f.s().select(1);
        f.s().playSelected();
        QCOMPARE(f.playback.medium(), f.address(1));
        QCOMPARE(f.playback.title(), FromAnsi(f.s().episodes()[1].title));
        QCOMPARE(f.s().openEpisodeIndex(), std::optional<int>(1));
        QVERIFY(f.s().hasPreviousEpisode());
        f.s().playNextEpisode();
        QCOMPARE(f.s().selectedIndex(), std::optional<int>(2));
        QCOMPARE(f.playback.medium(), f.address(2));
        f.s().playPreviousEpisode();
        QCOMPARE(f.playback.medium(), f.address(1));
        QVERIFY(f.prompts.shown.empty());
    }

    // The address check's failure is shown and nothing opens.
    void missingEpisodeIsNotPlayed()
    {
        Fixture f;
        const QString address = f.server.baseUrl() + u"/nothing.mp3"_qs;
        f.s().playAddress(address, u"x"_qs);
        QCOMPARE(f.prompts.shown.size(), std::size_t(1));
        QVERIFY(f.prompts.shown[0].text.startsWith(
            u"인터넷이 연결되지 않았거나 미디어 파일이 존재하지 않습니다.\n\n"_qs + address));
        QVERIFY(f.playback.medium().isEmpty());
    }

    // A download into the chosen file; the folder is remembered; a second download while the
    // first is still telling its outcome is refused.
    void downloadSelected()
    {
        Fixture f;
        f.s().reload();
        f.s().select(0);
        QDir(f.dir.path()).mkpath(u"keep"_qs);
        const QString target = f.dir.filePath(u"keep/episode.mp3"_qs);
        f.prompts.fileNames.push_back(target);
        bool refusedDuring = false;
        connect(&f.download, &DownloadJob::ended, this, [&](bool ok, const QString &path) {
            QVERIFY(ok);
            QCOMPARE(path, target);
            refusedDuring = f.s().refuseWhileDownloading();
        });
        f.s().downloadSelected();
        QVERIFY(refusedDuring);
        QCOMPARE(test::contents(target), f.server.mp3Body());
        QCOMPARE(f.prompts.lastOfferedName, f.address(0).section(u'/', -1));
        QCOMPARE(f.s().settings().savePath, f.dir.filePath(u"keep/"_qs));
        QCOMPARE(f.prompts.texts(), QStringList{u"다운로드가 진행중 입니다."_qs});
        QVERIFY(!f.s().refuseWhileDownloading());
    }

    void copyAndFolder()
    {
        Fixture f;
        f.s().reload();
        f.s().copySelected();
        QVERIFY(f.clipboard.isEmpty());
        f.s().select(0);
        f.s().copySelected();
        QCOMPARE(f.clipboard, QStringList{f.address(0)});
        QCOMPARE(f.prompts.shown.back().caption, u"MP3 다운로드 경로"_qs);

        f.prompts.shown.clear();
        f.s().openDownloadFolder();
        f.folderOpens = false;
        f.s().openDownloadFolder();
        f.s().settings().savePath = f.dir.filePath(u"gone/"_qs);
        f.s().openDownloadFolder();
        QCOMPARE(f.opened, (QStringList{f.dir.path() + u'/', f.dir.path() + u'/'}));
        QCOMPARE(f.prompts.texts(),
                 (QStringList{u"다운로드 폴더를 열지 못했습니다.\n\n"_qs + f.dir.path() +
                                  u"/\n\nno file manager"_qs,
                              u"다운로드 폴더가 없습니다.\n\n"_qs + f.dir.filePath(u"gone/"_qs)}));
    }

    void dayAddressAndTitle()
    {
        Fixture f;
        const QDate day(2009, 4, 7);
        QCOMPARE(f.s().dayAddress(day), f.server.mp3Url(day));
        QCOMPARE(DayTitle(day), u"(2009.04.07)"_qs);
    }
};

QTEST_GUILESS_MAIN(TestEpisodeSession)
#include "tst_episode_session.moc"

#include "feed/title_date.h"
#include "platform/error.h"
#include "platform/http_client.h"
#include "platform/media/mpv_player.h"
#include "platform/text_codec.h"
#include "player/position_store.h"
#include "session/download_job.h"
#include "session/downloaded_index.h"
#include "session/episode_session.h"
#include "session/heard_store.h"
#include "session/playback_session.h"
#include "tests/support/scripted_prompts.h"
#include "tests/support/test_files.h"
#include "tools/demo_feed_server/demo_feed_server.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <sys/stat.h>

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
    PositionStore positions{dir.filePath(u"state"_qs)};
    HeardStore heard{dir.filePath(u"state"_qs)};
    DownloadedIndex downloads{dir.filePath(u"state"_qs)};
    QStringList clipboard;
    QStringList opened;
    bool folderOpens = true;
    std::unique_ptr<EpisodeSession> session;

    Fixture()
    {
        server.start();
        playback.setTicking(false);
        playback.setOpenWaitMs(10);
        playback.setPositionStore(&positions);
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
            .positions = &positions,
            .heard = &heard,
            .downloads = &downloads,
        });
    }
    EpisodeSession &s() { return *session; }
    QString address(int i) const { return FromAnsi(session->episodes()[std::size_t(i)].mp3Url); }
    QString title(int i) const { return FromAnsi(session->episodes()[std::size_t(i)].title); }
    QString fileName(int i) const { return address(i).section(u'/', -1); }
    QString markText(int i) const { return EpisodeSession::MarkText(session->markOf(i)); }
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

    // Today's episode in one step: the newest is selected, so the window shows what plays; an
    // empty or failed list says so and opens nothing.
    void playNewest()
    {
        Fixture f;
        f.s().reload();
        const int newest = *f.s().newestIndex();
        f.s().playNewest();
        QCOMPARE(f.s().selectedIndex(), std::optional<int>(newest));
        QCOMPARE(f.playback.medium(), f.address(newest));
        QCOMPARE(f.playback.title(), f.title(newest));
        // The media key with a selection plays that one.
        f.s().select(2);
        f.s().playSelectedOrNewest();
        const QString playing = f.address(2);
        QCOMPARE(f.playback.medium(), playing);
        QVERIFY(f.prompts.shown.empty());

        const QString refusal = u"방송 목록이 비어 있어 최신 방송을 들을 수 없습니다."_qs;
        f.server.setFeedBody("<rss><channel></channel></rss>");
        f.s().reload();
        f.s().playSelectedOrNewest();
        f.server.setFeedStatus(500);
        QVERIFY_THROWS_EXCEPTION(Error, f.s().reload());
        f.s().playNewest();
        QCOMPARE(f.prompts.texts(), (QStringList{refusal, refusal}));
        QCOMPARE(f.playback.medium(), playing); // what played before stays open
    }

    // Each row's marks by its address, from the stores and the download folder as a reload
    // finds them, and as listening changes them.
    void marks()
    {
        Fixture f;
        f.s().reload();
        QVERIFY(!f.s().hasMarks());
        QVERIFY(f.positions.remember(f.address(0), 628'000));
        QVERIFY(f.heard.markHeard(f.address(1)));
        test::writeFile(f.dir.filePath(f.fileName(2)), "mp3");
        QVERIFY(f.positions.remember(f.address(3), 61'000));
        QVERIFY(f.heard.markHeard(f.address(3)));
        // Another file recorded for an episode, outside the download folder.
        QDir(f.dir.path()).mkpath(u"elsewhere"_qs);
        const QString elsewhere = f.dir.filePath(u"elsewhere/4.mp3"_qs);
        test::writeFile(elsewhere, "mp3");
        QVERIFY(f.downloads.record({f.address(4), elsewhere, f.title(4)}));
        QVERIFY(f.downloads.record({f.address(5), f.dir.filePath(u"gone.mp3"_qs), f.title(5)}));
        f.s().reload();
        QVERIFY(f.s().hasMarks());
        QCOMPARE(f.markText(0), u"00:10:28에서 멈춤"_qs);
        QCOMPARE(f.markText(1), u"다 들음"_qs);
        QCOMPARE(f.markText(2), u"내려받음"_qs);
        QCOMPARE(f.markText(3), u"00:01:01에서 멈춤, 다 들음"_qs);
        QCOMPARE(f.markText(4), u"내려받음"_qs);
        QCOMPARE(f.markText(5), QString()); // its file is gone
        QVERIFY(!f.s().markOf(6).any());

        // Heard to the end, and a place kept, while the list shows.
        QSignalSpy changed(&f.s(), &EpisodeSession::marksChanged);
        emit f.playback.heardToEnd(f.address(6));
        emit f.playback.heardToEnd(f.address(6)); // the end told again: written once
        QCOMPARE(changed.count(), 1);
        QCOMPARE(f.markText(6), u"다 들음"_qs);
        QVERIFY(f.heard.heard().contains(f.address(6)));
        QVERIFY(f.positions.forget(f.address(0)));
        emit f.playback.placeChanged(f.address(0));
        QCOMPARE(f.markText(0), QString());

        // Cleared for the selected episode when nothing is open; the file stays a mark.
        QVERIFY(!f.s().hasClearableMark());
        f.s().select(3);
        QVERIFY(f.s().hasClearableMark());
        f.s().clearMark();
        QCOMPARE(f.markText(3), QString());
        QVERIFY(!f.positions.position(f.address(3)));
        QVERIFY(!f.heard.heard().contains(f.address(3)));
        f.s().reload();
        QCOMPARE(f.markText(3), QString());
        QCOMPARE(f.markText(6), u"다 들음"_qs);

        // A download folder that is gone: no file marks, the rest as before, every row listed.
        f.s().settings().savePath = f.dir.filePath(u"gone/"_qs);
        f.s().reload();
        QCOMPARE(f.markText(2), QString());
        QCOMPARE(f.markText(4), u"내려받음"_qs);
        QCOMPARE(f.markText(1), u"다 들음"_qs);
        QCOMPARE(f.s().episodes().size(), DemoFeedServer::episodeDates().size());
    }

    // A downloaded file is its episode: the index records it, the list marks it, and played
    // (also with the network gone) it carries the title and shares the place of the stream.
    void downloadedFileIsItsEpisode()
    {
        Fixture f;
        f.s().reload();
        f.s().select(1);
        const QString target = f.dir.filePath(f.fileName(1));
        f.prompts.fileNames.push_back(target);
        f.s().downloadSelected();
        QCOMPARE(f.downloads.forPath(target)->address, f.address(1));
        QCOMPARE(f.markText(1), u"내려받음"_qs);
        // A file of a listed episode that no download here recorded, in the download folder.
        test::writeFile(f.dir.filePath(f.fileName(0)), f.server.mp3Body());
        f.s().reload();
        const auto files = f.s().downloadedEpisodes(30);
        QCOMPARE(files.size(), std::size_t(2));
        QCOMPARE(files[0].title, f.title(0)); // newest first
        QCOMPARE(files[1].path, target);
        QCOMPARE(f.s().downloadedEpisodes(1).size(), std::size_t(1));

        f.server.stop();
        QSignalSpy caption(&f.s(), &EpisodeSession::filePlaying);
        f.s().playDownloaded(target);
        QCOMPARE(f.playback.medium(), target);
        QCOMPARE(f.playback.title(), f.title(1));
        QCOMPARE(f.playback.placeKey(), f.address(1));
        QCOMPARE(caption.value(0).value(0).toString(), f.fileName(1));
        f.s().playFile(ToAnsi(files[0].path));
        QCOMPARE(f.playback.placeKey(), f.address(0));
        QCOMPARE(f.playback.title(), f.title(0));
        QVERIFY(f.prompts.texts(u"message"_qs).isEmpty());
    }

    // A file named on the command line: only a sound file plays; anything else says why, a
    // file that only looks like one in the player's words.
    void localFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message"); // the start of the one message, with the path
        const QString none = u"재생할 파일이 없습니다.\n\n"_qs;
        const QString notSound = u"소리 파일이 아니어서 재생할 수 없습니다.\n\n"_qs;
        QTest::newRow("sound file") << u"mp3"_qs << u"x.mp3"_qs << QString();
        QTest::newRow("sound file, any name") << u"mp3"_qs << u"오를로"_qs << QString();
        QTest::newRow("missing") << u"missing"_qs << u"x.mp3"_qs << none;
        QTest::newRow("text") << u"text"_qs << u"x.txt"_qs << notSound;
        QTest::newRow("text named .mp3") << u"text"_qs << u"x.mp3"_qs << u"MCI 초기화 에러"_qs;
        QTest::newRow("folder") << u"folder"_qs << u"x.mp3"_qs << notSound;
        QTest::newRow("pipe") << u"fifo"_qs << u"x.mp3"_qs << notSound;
    }
    void localFile()
    {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(QString, message);
        Fixture f;
        const QString path = f.dir.filePath(u"other/"_qs + name);
        QDir().mkpath(f.dir.filePath(u"other"_qs));
        if (kind == u"mp3")
            QVERIFY(QFile::copy(test::Fixture("episode.mp3"), path));
        else if (kind == u"text")
            test::writeFile(path, "<html>no sound</html>\n");
        else if (kind == u"folder")
            QDir().mkpath(path);
        else if (kind == u"fifo")
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        f.s().playLocalFile(path);
        if (message.isEmpty()) {
            QVERIFY(f.prompts.shown.empty());
            QCOMPARE(f.playback.medium(), path);
            QCOMPARE(f.playback.title(), name);
            return;
        }
        const QStringList texts = f.prompts.texts();
        QCOMPARE(texts.size(), 1);
        QVERIFY2(texts[0].startsWith(message), qPrintable(texts[0]));
        QVERIFY(texts[0].contains(path));
        QVERIFY(f.playback.medium().isEmpty());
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

/*
 * Runs the automatic download end to end against a web server on the loopback interface and checks
 * the files left on disk. A test calls `fetch()`, whose return value says at once whether a
 * download began or why not. The outcome of one that began comes later through the `ended` signal,
 * so tests wait on a spy before looking at files. The automatic download and a user's download
 * share one job, and several checks depend on that job being busy or idle.
 */
#include "platform/http_client.h"
#include "platform/media/mpv_player.h"
#include "session/auto_download.h"
#include "session/download_job.h"
#include "session/episode_session.h"
#include "session/playback_session.h"
#include "tests/support/loopback_server.h"
#include "tests/support/scripted_prompts.h"
#include "tests/support/test_files.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>

using namespace morvane;
using Start = AutoDownload::Start;

namespace {

const QByteArray kBody = test::Pattern(300'000);

// A file that can't be opened gives "(none)" rather than empty bytes, so a missing file and an
// empty one fail a comparison differently.
QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
}

// The automatic download on the session's one job, from a loopback host: the episode, a missing
// one, and one whose first answer is cut halfway and whose second gives the rest with a 206.
struct Fixture
{
    // Member order matters: destruction runs from the bottom up. `automatic` goes before the
    // session it refers to, the session before the objects it points to, and the folder last.
    // `cutAnswers` outlives the server whose handler counts in it.
    QTemporaryDir dir;
    // Atomic because httplib runs handlers on its own threads while the test reads the count.
    std::atomic<int> cutAnswers{0};
    test::LoopbackServer server;
    HttpClient http;
    test::ScriptedPrompts prompts;
    MpvMediaPlayer player{MpvMediaPlayer::Options{QStringLiteral("null")}};
    PlaybackSession playback{player, prompts};
    DownloadJob download{http};
    std::unique_ptr<EpisodeSession> session;
    std::unique_ptr<AutoDownload> automatic;

    Fixture()
    {
        server.http.Get("/orlo_20270104.mp3", [](const httplib::Request &, httplib::Response &res) {
            res.set_header("ETag", "\"e\"");
            // httplib calls this again with a growing offset until the whole length is sent. At
            // most 16,384 bytes go out per call, so the 300,000 take 19 calls, the last with
            // 5,088.
            res.set_content_provider(
                std::size_t(kBody.size()), "audio/mpeg",
                [](std::size_t offset, std::size_t length, httplib::DataSink &sink) {
                    const std::size_t n = std::min<std::size_t>(length, 16384);
                    sink.write(kBody.constData() + offset, n);
                    return true;
                });
        });
        server.http.Get("/cut.mp3", [this](const httplib::Request &req, httplib::Response &res) {
            res.set_header("ETag", "\"c\"");
            const std::size_t half = std::size_t(kBody.size()) / 2;
            if (++cutAnswers == 1) {
                // The header promises 300,000 bytes. The first call, at offset 0, sends 150,000;
                // the next comes at offset 150,000 and returns false, which closes the connection
                // with half the body missing.
                res.set_content_provider(
                    std::size_t(kBody.size()), "audio/mpeg",
                    [half](std::size_t offset, std::size_t, httplib::DataSink &sink) {
                        if (offset >= half)
                            return false; // the line drops
                        sink.write(kBody.constData(), half);
                        return true;
                    });
                return;
            }
            // The rest from where the `.part` ends, of the same file; httplib is kept from
            // cutting the answer again.
            const_cast<httplib::Request &>(req).ranges.clear();
            const std::string range = req.get_header_value("Range");
            // "bytes=150000-" gives 150000, since `stoul` stops at the dash. A request without a
            // range gives 0 and is refused below.
            const std::size_t from =
                range.rfind("bytes=", 0) == 0 ? std::stoul(range.substr(6)) : 0;
            // A restart from zero, or a range without the first answer's ETag, gets a 500, so the
            // resume test can't pass by fetching the whole file again.
            if (from == 0 || from >= std::size_t(kBody.size()) ||
                req.get_header_value("If-Range") != "\"c\"") {
                res.status = 500;
                return;
            }
            res.status = 206;
            // With 150,000 bytes already held this reads "bytes 150000-299999/300000"; the end is
            // inclusive, hence the -1.
            res.set_header("Content-Range", "bytes " + std::to_string(from) + "-" +
                                                std::to_string(kBody.size() - 1) + "/" +
                                                std::to_string(kBody.size()));
            res.set_content(std::string(kBody.constData() + from, std::size_t(kBody.size()) - from),
                            "audio/mpeg");
        });
        server.start();
        playback.setTicking(false);
        Settings settings = DefaultSettings(dir.path() + u'/');
        // Needed for `fetch()` to start anything: `notWhileOffOrBusy` shows that default listen
        // settings give `Start::Off`.
        settings.listen.autoDownload = true;
        session = std::make_unique<EpisodeSession>(EpisodeSession::Deps{
            .settings = settings,
            .iniPath = dir.filePath(u"morvane.ini"_qs),
            .defaultSavePath = dir.path() + u'/',
            .http = &http,
            .prompts = &prompts,
            .playback = &playback,
            .download = &download,
        });
        automatic = std::make_unique<AutoDownload>(*session);
    }
    QString target(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
};

} // namespace

// Each test, and each data row that needs one, builds its own Fixture, so folder, server and job
// start fresh.
class TestAutoDownload : public QObject
{
    Q_OBJECT
private slots:
    // Into the download folder under the template's file name, no dialog, no window: only the
    // automatic download's own signal tells the end. A user's download meanwhile is refused.
    void downloadsWithoutAsking()
    {
        Fixture f;
        QSignalSpy ended(f.automatic.get(), &AutoDownload::ended);
        QSignalSpy started(&f.download, &DownloadJob::started);
        bool refusedDuring = false;
        // Tries a user's download from inside the running transfer, when the job is certainly
        // busy. The flag stops further tries after the first refusal, which keeps the prompt count
        // at exactly one.
        QObject::connect(&f.download, &DownloadJob::progress, [&] {
            if (refusedDuring)
                return;
            f.session->downloadSelected();
            refusedDuring = f.prompts.texts() == QStringList{u"다운로드가 진행중 입니다."_qs};
        });
        QCOMPARE(f.automatic->fetch(f.server.url("/orlo_20270104.mp3")), Start::Started);
        QTRY_COMPARE(ended.count(), 1);
        // The signal's arguments are success, the finished file's path, and the reason for a
        // failure.
        QCOMPARE(ended.at(0).at(0).toBool(), true);
        QCOMPARE(ended.at(0).at(1).toString(), f.target("orlo_20270104.mp3"));
        QCOMPARE(contents(f.target("orlo_20270104.mp3")), kBody);
        QVERIFY(!QFile::exists(f.target("orlo_20270104.mp3.part")));
        QVERIFY(f.download.unattended());
        // One start in total: the refused user's download never reached the job.
        QCOMPARE(started.count(), 1);
        QVERIFY(refusedDuring);
        QCOMPARE(f.prompts.shown.size(), std::size_t(1));

        // Already there: left alone, nothing asked of the server.
        f.server.clearRequests();
        QCOMPARE(f.automatic->fetch(f.server.url("/orlo_20270104.mp3")), Start::Exists);
        // Leaves time for a wrongly sent request to arrive before the list is checked for being
        // empty.
        QTest::qWait(100);
        QVERIFY(f.server.requests().empty());
        QCOMPARE(ended.count(), 1);
    }

    void notWhileOffOrBusy()
    {
        Fixture f;
        QCOMPARE(f.automatic->fetch(f.server.url("/")), Start::NoName);
        QCOMPARE(f.automatic->fetch(f.server.url("/orlo_20270104.mp3")), Start::Started);
        // Nothing waits between these calls, so the first download is still under way. The last
        // check expects `Off` rather than `Busy`, so the setting has to be tested before the job.
        QCOMPARE(f.automatic->fetch(f.server.url("/orlo_20270104.mp3")), Start::Busy);
        ListenSettings off;
        f.session->setListenSettings(off);
        QCOMPARE(f.automatic->fetch(f.server.url("/other.mp3")), Start::Off);
    }

    // A failure becomes the signal's reason; nothing is made where the folder went.
    void failures_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("folderGone");
        QTest::addColumn<QString>("reasonHas");
        // No handler serves this path, so httplib answers 404 by itself.
        QTest::newRow("404") << u"/missing.mp3"_qs << false << u"404"_qs;
        QTest::newRow("gone folder") << u"/orlo_20270104.mp3"_qs << true << u"gone"_qs;
    }
    void failures()
    {
        QFETCH(QString, path);
        QFETCH(bool, folderGone);
        QFETCH(QString, reasonHas);
        Fixture f;
        const QString gone = f.dir.filePath(u"gone/"_qs);
        if (folderGone)
            f.session->settings().savePath = gone;
        QSignalSpy ended(f.automatic.get(), &AutoDownload::ended);
        // Even a missing folder gives `Started`; the failure arrives only through the signal.
        QCOMPARE(f.automatic->fetch(f.server.url(path)), Start::Started);
        QTRY_COMPARE(ended.count(), 1);
        QCOMPARE(ended.at(0).at(0).toBool(), false);
        const QString reason = ended.at(0).at(2).toString();
        QVERIFY2(reason.contains(reasonHas), qPrintable(reason));
        QVERIFY(!QDir(gone).exists());
        QVERIFY(f.prompts.shown.empty());
    }

    // A cut transfer keeps its `.part`; the next automatic download asks for the rest only and
    // takes the 206 of the same file.
    void resumesACutTransfer()
    {
        Fixture f;
        QSignalSpy ended(f.automatic.get(), &AutoDownload::ended);
        QCOMPARE(f.automatic->fetch(f.server.url("/cut.mp3")), Start::Started);
        QTRY_COMPARE(ended.count(), 1);
        QCOMPARE(ended.at(0).at(0).toBool(), false);
        QVERIFY(QFile::exists(f.target("cut.mp3.part")));
        // A leftover `.part` doesn't count as `Exists`; only the finished file does.
        QCOMPARE(f.automatic->fetch(f.server.url("/cut.mp3")), Start::Started);
        QTRY_COMPARE(ended.count(), 2);
        QVERIFY2(ended.at(1).at(0).toBool(), qPrintable(ended.at(1).at(2).toString()));
        QCOMPARE(contents(f.target("cut.mp3")), kBody);
        // The count covers every request for this path, so 2 means one cut answer and one resumed,
        // with no hidden retry.
        QCOMPARE(f.cutAnswers.load(), 2);
    }
};

QTEST_GUILESS_MAIN(TestAutoDownload)
#include "tst_auto_download.moc"

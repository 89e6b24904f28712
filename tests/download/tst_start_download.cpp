/*
 * Runs downloads against a local server and checks what the user sees and what stays on disk when
 * they succeed, fail, stall, are cancelled or are ended by quitting. The routes are registered
 * once and shared, while each test builds its own harness with scripted answers. These must be
 * queued before run(), which shows the prompts before it returns. To step into a running transfer,
 * a hook waits for a condition and then closes the window, deletes the folder or quits. Afterwards
 * the tests compare the target, the ".part", its record, the prompts and the played files.
 */
#include "download/download_window.h"
#include "platform/http_client.h"
#include "platform/text_codec.h"
#include "tests/download/download_harness.h"
#include "tests/support/loopback_server.h"
#include "tests/support/scripted_prompts.h"
#include "tests/support/test_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstring>

using morvane::HttpClient;
using morvane::TfrmDownload;
using morvane::test::fileState;
using morvane::test::Harness;
using morvane::test::LoopbackServer;
using morvane::test::Pattern;
using morvane::test::PumpHook;
using morvane::test::ScriptedPrompts;
using namespace std::chrono_literals;

using morvane::test::contents;
using morvane::test::writeFile;

namespace {

// 300000 bytes are 0.286 MB at 1048576 bytes each, the figure expected in the label.
const QByteArray kBody = Pattern(300'000);
// Large enough that the final flush and sync take a moment on a real disk.
constexpr qint64 kFlushedBytes = qint64(48) << 20;
// Differs from anything the server sends, so a target that was touched shows at once.
const QByteArray kOldTarget = "the episode that was already here\n";
// The end of a failure text when the ".part" was kept; its absence is checked as well.
const QString kContinues =
    u"\n\n같은 에피소드를 같은 파일에 다시 다운로드하면 받은 곳부터 이어서 받습니다."_qs;
// 64 pieces of 64 KB.
constexpr size_t kPacedTotal = 4u << 20;
constexpr size_t kPacedPiece = 64u << 10;

std::string toStd(const QByteArray &b)
{
    return b.toStdString();
}

// Everything the tests serve, on one server.
void addRoutes(LoopbackServer &s)
{
    // The whole body in one go with its length, so progress may have no chance to show on the way.
    s.http.Get("/ok", [](const httplib::Request &, httplib::Response &res) {
        res.set_content(toStd(kBody), "audio/mpeg");
    });
    // As many bytes as the path says; /bytes/0 is an empty 200. The ETag makes the file one that
    // could be continued, so when nothing is kept, a missing validator is not the reason.
    s.http.Get(R"(/bytes/(\d+))", [](const httplib::Request &req, httplib::Response &res) {
        res.set_header("ETag", "\"x\"");
        res.set_content(std::string(std::stoul(req.matches[1]), 'x'), "audio/mpeg");
    });
    s.http.Get("/steady", [](const httplib::Request &, httplib::Response &res) {
        // The same body with its length, in small pieces, so progress is seen on the way.
        res.set_content_provider(static_cast<size_t>(kBody.size()), "audio/mpeg",
                                 [](size_t offset, size_t length, httplib::DataSink &sink) {
                                     // Ten pieces of 30000 bytes, so the transfer takes at least
                                     // 20 ms.
                                     std::this_thread::sleep_for(2ms);
                                     return sink.write(kBody.constData() + offset,
                                                       std::min<size_t>(length, 30'000));
                                 });
    });
    s.http.Get("/chunked", [](const httplib::Request &, httplib::Response &res) {
        res.set_chunked_content_provider("audio/mpeg", [](size_t offset, httplib::DataSink &sink) {
            // After three chunks of 100000 bytes the offset reaches 300000, and done() sends the
            // closing chunk. Without it the client could not tell the end from a cut.
            if (offset >= static_cast<size_t>(kBody.size())) {
                sink.done();
                return true;
            }
            const size_t n = std::min<size_t>(100'000, static_cast<size_t>(kBody.size()) - offset);
            return sink.write(kBody.constData() + offset, n);
        });
    });
    s.http.Get("/close", [](const httplib::Request &, httplib::Response &res) {
        // No length and no chunks: the end of the body is the end of the connection.
        res.set_content_provider("audio/mpeg", [](size_t offset, httplib::DataSink &sink) {
            // Four pieces of 64000 and one of 44000 bytes; done() then ends the body, and with it
            // the connection.
            if (offset >= static_cast<size_t>(kBody.size())) {
                sink.done();
                return true;
            }
            const size_t n = std::min<size_t>(64'000, static_cast<size_t>(kBody.size()) - offset);
            return sink.write(kBody.constData() + offset, n);
        });
    });
    // Announces 200000 bytes and hangs up after 100000. The ETag and the length together let the
    // client keep the half.
    s.http.Get("/short", [](const httplib::Request &, httplib::Response &res) {
        res.set_header("ETag", "\"short\"");
        res.set_content_provider(200'000, "audio/mpeg",
                                 [](size_t offset, size_t, httplib::DataSink &sink) {
                                     if (offset >= 100'000)
                                         return false; // hang up early
                                     return sink.write(kBody.constData(), 100'000);
                                 });
    });
    s.http.Get("/error-page", [](const httplib::Request &, httplib::Response &res) {
        // The head first, the page a moment later: time for a progress call in between.
        res.status = 500;
        // Ten pieces of 20000 bytes, each after 100 ms.
        res.set_content_provider(200'000, "text/html",
                                 [](size_t offset, size_t, httplib::DataSink &sink) {
                                     std::this_thread::sleep_for(100ms);
                                     return sink.write(kBody.constData() + offset, 20'000);
                                 });
    });
    s.http.Get("/second-half", [](const httplib::Request &, httplib::Response &res) {
        // A part nobody asked for, described as one.
        const qsizetype half = kBody.size() / 2;
        // The body really is the second half of the file and the headers say so, so only the
        // missing Range in the request makes it wrong.
        res.status = 206;
        res.set_header("ETag", "\"x\"");
        res.set_header("Content-Range", "bytes " + std::to_string(half) + "-" +
                                            std::to_string(kBody.size() - 1) + "/" +
                                            std::to_string(kBody.size()));
        res.set_content(toStd(kBody.sliced(half)), "audio/mpeg");
    });
    s.http.Get("/non-authoritative", [](const httplib::Request &, httplib::Response &res) {
        res.status = 203;
        res.set_content(toStd(kBody), "audio/mpeg");
    });
    s.http.Get("/no-content",
               [](const httplib::Request &, httplib::Response &res) { res.status = 204; });
    s.http.Get("/missing", [](const httplib::Request &, httplib::Response &res) {
        res.status = 404;
        res.set_content("<html><body>Not here</body></html>", "text/html");
    });
    // Sends 50000 of 200000 bytes, which puts the bar at 25, and then goes silent with the
    // connection open. The date lets the client keep what it got.
    s.http.Get("/stall", [&s](const httplib::Request &, httplib::Response &res) {
        res.set_header("Last-Modified", "Mon, 21 Dec 2026 06:00:00 GMT");
        res.set_content_provider(200'000, "audio/mpeg",
                                 [&s](size_t offset, size_t, httplib::DataSink &sink) {
                                     if (offset == 0)
                                         return sink.write(kBody.constData(), 50'000);
                                     // Must outlast the longest stallSeconds used here, 5, or the
                                     // server would hang up before the client's own limit is
                                     // reached.
                                     s.hold.wait(8s);
                                     return false;
                                 });
    });
    s.http.Get("/paced", [](const httplib::Request &, httplib::Response &res) {
        res.set_header("ETag", "\"paced\"");
        // 4 MB in 64 KB pieces, 4 ms apart: long enough to cancel at a given share.
        res.set_content_provider(
            kPacedTotal, "audio/mpeg", [](size_t offset, size_t, httplib::DataSink &sink) {
                // Static, so the block is built once and not for each of the 64 pieces.
                static const std::string block(kPacedPiece, 'p');
                std::this_thread::sleep_for(4ms);
                // The minimum keeps the last write within the announced length should the total
                // stop being a multiple of the piece.
                return sink.write(block.data(), std::min(kPacedPiece, kPacedTotal - offset));
            });
    });
}

} // namespace

// The server and the folder live for the whole class. Tests tell their transfers apart by route
// and not by any log, so the routes keep no state between requests.
class TestStartDownload : public QObject
{
    Q_OBJECT

    LoopbackServer server;
    QTemporaryDir dir;

    QString target() const { return dir.filePath(u"ep.mp3"_qs); }
    QString part() const { return target() + u".part"_qs; }
    QString record() const { return part() + u".json"_qs; }

private slots:
    void initTestCase()
    {
        // The routes go in before start(), as in a running server they would race with requests.
        QVERIFY(dir.isValid());
        addRoutes(server);
        server.start();
    }
    void init()
    {
        // Runs before every data row, so no row finds the target, ".part" or record of the one
        // before.
        QFile::remove(target());
        QFile::remove(part());
        QFile::remove(record());
    }
    void cleanupTestCase() { server.stop(); }

    // `total` says whether the answer carries a length; without one no share can be worked out.
    void successReplacesTheTarget_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<bool>("total");
        QTest::newRow("with length") << u"/steady"_qs << true;
        QTest::newRow("chunked") << u"/chunked"_qs << false;
        QTest::newRow("close-delimited") << u"/close"_qs << false;
    }
    void successReplacesTheTarget()
    {
        QFETCH(QString, route);
        QFETCH(bool, total);
        // An older file is in the way on purpose: success has to replace it, not just create a new
        // one.
        writeFile(target(), kOldTarget);
        Harness h;
        // Plays without asking, so any prompt at all is an error in this test.
        h.playAfterDown = true;
        h.run(server.url(route), target());
        QCOMPARE(contents(target()), kBody);
        QVERIFY(!QFile::exists(part()));
        const QString label = h.label()->text();
        if (total) {
            QVERIFY(h.bar()->value() > 0);
            // The start and the total are checked and the count between them is left open, as it
            // depends on when progress was last shown.
            QVERIFY2(label.startsWith(u"Downloading... ( "_qs) && label.endsWith(u"/0.286 MB )"_qs),
                     qPrintable(label));
        } else {
            // No total: the bar stays at 0 and the label as it was prepared.
            QCOMPARE(h.bar()->value(), 0);
            QCOMPARE(label, u"Downloading...  "_qs);
        }
        // Played at once, with no question.
        QCOMPARE(h.played, QList<QByteArray>{morvane::ToAnsi(target())});
        QVERIFY(h.prompts.shown.empty());
        QVERIFY(!h.job.isRunning());
        QVERIFY(!h.window.isVisible());
    }

    void completionQuestion_data()
    {
        QTest::addColumn<ScriptedPrompts::Answer>("answer");
        QTest::addColumn<bool>("plays");
        QTest::newRow("no") << ScriptedPrompts::Answer::No << false;
        QTest::newRow("yes") << ScriptedPrompts::Answer::Yes << true;
    }
    void completionQuestion()
    {
        QFETCH(ScriptedPrompts::Answer, answer);
        QFETCH(bool, plays);
        Harness h;
        // Queued before run(), because the question comes up while run() is still going.
        h.prompts.answers.push_back(answer);
        h.run(server.url(u"/ok"_qs), target());
        QCOMPARE(h.prompts.shown.size(), std::size_t(1));
        const ScriptedPrompts::Shown &q = h.prompts.shown[0];
        QCOMPARE(q.kind, u"question"_qs);
        QCOMPARE(q.text,
                 u"다운로드를 완료하였습니다.\n\n다둔로드 받은 파일을 재생하시겠습니까?"_qs);
        QCOMPARE(q.caption, u"다운로드 완료"_qs);
        QCOMPARE(q.icon, ScriptedPrompts::Icon::Information);
        // No is the default button, so a stray Enter does not start the player.
        QVERIFY(q.defaultNo);
        QCOMPARE(h.played.size(), plays ? 1 : 0);
        QCOMPARE(contents(target()), kBody);
        QVERIFY(!h.window.isVisible());
        // The whole count, shown before the question, even when every byte came at once.
        QCOMPARE(h.bar()->value(), 100);
        QCOMPARE(h.label()->text(), u"Downloading... ( 0.286/0.286 MB )"_qs);
    }

    void errorPageMovesNothing()
    {
        Harness h;
        h.run(server.url(u"/error-page"_qs), target());
        // value(0) gives an empty string if nothing was shown, so the check fails instead of
        // reading past the end.
        QVERIFY2(h.prompts.texts().value(0).contains(u"500"_qs),
                 qPrintable(h.prompts.texts().join(u'|')));
        // The page has a length too, but its bytes must not count as progress of the episode.
        QCOMPARE(h.bar()->value(), 0);
        QCOMPARE(h.label()->text(), u"Downloading...  "_qs);
    }

    void nothingHappensWithoutAddressOrPath()
    {
        Harness h;
        // Shown first, so that the visible window checked below proves that run() returned without
        // hiding it.
        h.window.show();
        h.run(QString(), target());
        h.run(server.url(u"/ok"_qs), QString());
        QVERIFY(h.window.isVisible());
        QVERIFY(!h.job.isRunning());
        QVERIFY(h.prompts.shown.empty());
        QVERIFY(!QFile::exists(target()));
    }

    // `kept` is the expected size of the ".part", or -1 for none. Routes without a leading slash
    // are not paths on the server but cases which the test sets up itself.
    void failureKeepsTheTarget_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("reason"); // a piece of the text after the headline
        // What a cut transfer got stays in the ".part" for the next try, when the server named
        // the file's version and size; otherwise nothing stays.
        QTest::addColumn<qint64>("kept");
        // 100000 of the announced 200000 bytes arrive, and the text has to name that number.
        QTest::newRow("body shorter than its length")
            << u"/short"_qs << u"100000"_qs << qint64(100'000);
        // Complete by its own length of 0, yet it must not replace the target with an empty file.
        QTest::newRow("200 with an empty body")
            << u"/bytes/0"_qs << u"빈 파일을 받았습니다"_qs << qint64(-1);
        QTest::newRow("connection reset") << u"reset"_qs << u"reset"_qs << qint64(120'000);
        // The same cut as above, but without an ETag a later request could not tie its range to
        // this version of the file.
        QTest::newRow("reset, no validator") << u"reset bare"_qs << u"reset"_qs << qint64(-1);
        // Without a Range in the request only a 200 is the file.
        QTest::newRow("206 unasked") << u"/second-half"_qs << u"(HTTP 206)"_qs << qint64(-1);
        QTest::newRow("203") << u"/non-authoritative"_qs << u"(HTTP 203)"_qs << qint64(-1);
        // The address check lets a 204 pass; the download itself must not take it as the file.
        QTest::newRow("204") << u"/no-content"_qs << u"(HTTP 204)"_qs << qint64(-1);
        QTest::newRow("404 with a page") << u"/missing"_qs << u"404"_qs << qint64(-1);
        // 50000 bytes come before the silence, and Last-Modified is enough to keep them.
        QTest::newRow("stalled server") << u"/stall"_qs << u"slow"_qs << qint64(50'000);
        QTest::newRow("nobody listening") << u"refused"_qs << u"onnect"_qs << qint64(-1);
        QTest::newRow("folder gone") << u"nofolder"_qs << u"No such file"_qs << qint64(-1);
    }
    void failureKeepsTheTarget()
    {
        QFETCH(QString, route);
        QFETCH(QString, reason);
        QFETCH(qint64, kept);
        writeFile(target(), kOldTarget);
        // Taken before the run and compared after it, so a target that was rewritten or removed is
        // noticed.
        const QByteArray before = fileState(target());

        HttpClient::Options options;
        // Short, so the stalled row ends after about a second while the server would hold on for
        // 8.
        options.stallSeconds = 1;
        Harness h(options);
        h.playAfterDown = true;
        std::unique_ptr<LoopbackServer> reset;
        // Only right for the real paths; the branches below replace it for the named cases.
        QString url = server.url(route);
        QString path = target();
        if (route == u"nofolder") {
            url = server.url(u"/ok"_qs);
            path = dir.filePath(u"gone/ep.mp3"_qs);
        } else if (route.startsWith(u"reset")) {
            // The one difference between the two reset rows, and it decides whether the 120000
            // bytes are kept.
            const QByteArray validator = route == u"reset" ? "ETag: \"r1\"\r\n" : "";
            // A crashed peer: part of the body, then a reset.
            const QByteArray reply = "HTTP/1.0 200 OK\r\nContent-Length: 300000\r\n" + validator +
                                     "\r\n" + kBody.left(120'000);
            // A raw handler on the socket, since a reset in the middle of a body needs control
            // over the connection itself.
            reset = std::make_unique<LoopbackServer>([reply](int fd, const std::atomic<bool> &) {
                LoopbackServer::send(fd, reply.toStdString());
                // Let the bytes go out before the reset discards anything still queued.
                std::this_thread::sleep_for(100ms);
                LoopbackServer::reset(fd);
            });
            url = reset->url("/ep.mp3");
        } else if (route == u"refused") {
            // Starting it gives a real port, and leaving this block destroys the server, so the
            // connection is refused.
            LoopbackServer gone; // a port that was ours a moment ago and listens no more
            gone.start();
            url = gone.url(u"/ep.mp3"_qs);
        }
        h.run(url, path);
        // Ends the extra server, if there was one, before the results are checked.
        reset.reset();

        QCOMPARE(fileState(target()), before);
        QCOMPARE(QFileInfo(part()).exists() ? QFileInfo(part()).size() : -1, kept);
        // The record and the ".part" stay or go together: bytes without a record could not be
        // continued.
        QCOMPARE(QFile::exists(record()), kept > 0);
        QCOMPARE(h.prompts.shown.size(), std::size_t(1));
        const QString text = h.prompts.shown[0].text;
        QCOMPARE(h.prompts.shown[0].kind, u"message"_qs);
        QVERIFY2(text.startsWith(u"다운로드 실패!\n\n"_qs), qPrintable(text));
        QVERIFY2(text.contains(reason, Qt::CaseInsensitive), qPrintable(text));
        // The hint about continuing may appear only when there is something to continue from.
        QCOMPARE(text.endsWith(kContinues), kept > 0);
        QVERIFY(h.played.isEmpty());
        QVERIFY(!h.window.isVisible());
        QVERIFY(!h.job.isRunning());
    }

    void fullDiskKeepsTheTarget_data()
    {
        QTest::addColumn<int>("bytes");
        // The file is written in large blocks: the disk fills either on the way or when the
        // last block goes out before the rename.
        QTest::newRow("while receiving") << (4 << 20);
        // 300 KB pass the 256 KB limit only near the end of the file.
        QTest::newRow("at the end") << (300 << 10);
    }
    void fullDiskKeepsTheTarget()
    {
        QFETCH(int, bytes);
        QTemporaryDir mountPoint;
        QVERIFY(mountPoint.isValid());
        const QString at = mountPoint.path();
        // Mounting usually needs root. A non-zero result, also when the program cannot be started,
        // skips the test.
        if (QProcess::execute(u"mount"_qs, {u"-t"_qs, u"tmpfs"_qs, u"-o"_qs, u"size=256k"_qs,
                                            u"tmpfs"_qs, at}) != 0)
            QSKIP("mounting a small tmpfs is not permitted here");
        // Declared after mountPoint and therefore run before its destructor, which could not
        // remove a folder that is still a mount point.
        const auto unmount = qScopeGuard([&] { QProcess::execute(u"umount"_qs, {at}); });
        const QString path = at + u"/ep.mp3"_qs;
        // Takes a little of the small disk itself and has to survive the failed write next to it.
        writeFile(path, kOldTarget);
        const QByteArray before = fileState(path);

        Harness h;
        h.playAfterDown = true;
        h.run(server.url(u"/bytes/"_qs + QString::number(bytes)), path);

        QCOMPARE(fileState(path), before);
        // A full disk keeps nothing, even of a file the server could send again in part.
        QVERIFY(!QFile::exists(path + u".part"_qs));
        QVERIFY(!QFile::exists(path + u".part.json"_qs));
        // The whole list is compared, so there is one prompt, it names the system's reason, and it
        // lacks the hint about continuing.
        QCOMPARE(h.prompts.texts(),
                 QStringList{u"다운로드 실패!\n\n"_qs + u"파일을 쓰지 못했습니다: "_qs +
                             QString::fromLocal8Bit(std::strerror(ENOSPC))});
        QVERIFY(h.played.isEmpty());
    }

    void cancel_data()
    {
        QTest::addColumn<QString>("route");
        // 100 is a special value: it selects the row where the transfer is already over.
        QTest::addColumn<int>("at"); // the bar's share when the user closes the window
        QTest::newRow("at 10%") << u"/paced"_qs << 10;
        QTest::newRow("at 50%") << u"/paced"_qs << 50;
        // The bar stops at 25, as 50000 of 200000 bytes have come, so the cancel has to work while
        // no data arrives.
        QTest::newRow("while stalled") << u"/stall"_qs << 25;
        // Every byte is in and the final flush pumps events: a Yes landing there is too late
        // to cancel anything, and the file is reported as downloaded.
        QTest::newRow("after the transfer finished")
            << u"/bytes/"_qs + QString::number(kFlushedBytes) << 100;
    }
    void cancel()
    {
        QFETCH(QString, route);
        QFETCH(int, at);
        writeFile(target(), kOldTarget);
        const QByteArray before = fileState(target());
        HttpClient::Options options;
        options.stallSeconds = 5; // longer than any cancel may take
        Harness h(options);
        // Answers the question that closing the window brings up.
        h.prompts.answers.push_back(ScriptedPrompts::Answer::Yes);
        const bool finished = at == 100;
        if (finished)
            h.prompts.answers.push_back(ScriptedPrompts::Answer::No); // do not play it
        bool visibleAfterClose = false;
        int barAtClose = -1;
        PumpHook hook(
            [&] {
                // The last block reaches the disk only in the final flush, before the rename.
                return finished ? QFileInfo(part()).size() == kFlushedBytes
                                : h.bar()->value() >= at;
            },
            [&] {
                // Read before close(), as the prompts and the cancel may change what the window
                // shows.
                barAtClose = h.bar()->value();
                h.window.close();
                // Taken at once: by the end of run() the window is hidden in either case.
                visibleAfterClose = h.window.isVisible();
            });
        h.run(server.url(route), target());

        if (finished) {
            // Whether events are handled during the flush depends on the disk, so a hook that did
            // not fire skips the row instead of failing it.
            if (!hook.fired)
                QSKIP("the final flush ended before any event could be handled in it");
            QCOMPARE(h.prompts.texts(),
                     (QStringList{u"다운로드가 진행중입니다.\n\n취소하시겠습니까?"_qs,
                                  u"다운로드를 완료하였습니다.\n\n다둔로드 받은 파일을 "
                                  u"재생하시겠습니까?"_qs}));
            QCOMPARE(QFileInfo(target()).size(), kFlushedBytes);
            QVERIFY(!QFile::exists(part()));
            QVERIFY(!QFile::exists(record()));
            QVERIFY(!h.window.isVisible());
            // The checks below are for a real cancel and would not hold for a file that was
            // completed.
            return;
        }
        QVERIFY(hook.fired);
        // Proves that the window was closed in the middle of the transfer and not after it.
        QVERIFY2(barAtClose < 100, qPrintable(QString::number(barAtClose)));
        QVERIFY(visibleAfterClose); // stays until the transfer has stopped
        QCOMPARE(h.prompts.texts(),
                 (QStringList{u"다운로드가 진행중입니다.\n\n취소하시겠습니까?"_qs,
                              u"다운로드가 취소되었습니다."_qs}));
        QCOMPARE(fileState(target()), before);
        // A cancel keeps nothing, although the server could send the rest.
        QVERIFY(!QFile::exists(part()));
        QVERIFY(!QFile::exists(record()));
        QVERIFY(!h.window.isVisible());
        QVERIFY(h.job.isCanceled());
        QVERIFY(h.played.isEmpty());

        // The next transfer starts afresh and is not aborted at once.
        h.prompts.shown.clear();
        // The same harness is used again on purpose: a cancel mark left over from the first run
        // would stop this one.
        h.playAfterDown = true;
        h.run(server.url(u"/ok"_qs), target());
        QVERIFY(!h.job.isCanceled());
        QCOMPARE(contents(target()), kBody);
        QCOMPARE(h.played.size(), 1);
    }

    // The folder deleted under a running transfer: the next progress tick ends it, and nothing
    // is created again where the folder was.
    void folderDeletedMidway_data()
    {
        // One row has data still coming in and the other has a silent server, so the check for the
        // folder cannot depend on received bytes.
        QTest::addColumn<QString>("route");
        QTest::addColumn<int>("at");
        QTest::newRow("while receiving") << u"/paced"_qs << 10;
        QTest::newRow("while stalled") << u"/stall"_qs << 25;
    }
    void folderDeletedMidway()
    {
        QFETCH(QString, route);
        QFETCH(int, at);
        // A folder of its own, because the shared one has to outlive this test.
        const QString folder = dir.filePath(u"later"_qs);
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + u"/ep.mp3"_qs;
        HttpClient::Options options;
        // Well above the 2 seconds allowed below, so ending in time proves that the missing folder
        // was noticed and not the stall.
        options.stallSeconds = 5;
        Harness h(options);
        h.playAfterDown = true;
        QElapsedTimer sinceDeleted;
        PumpHook hook([&] { return h.bar()->value() >= at; },
                      [&] {
                          QVERIFY(QDir(folder).removeRecursively());
                          // Started after the removal, so only the reaction of the download is
                          // measured.
                          sinceDeleted.start();
                      });
        h.run(server.url(route), path);

        QVERIFY(hook.fired);
        QVERIFY2(sinceDeleted.elapsed() < 2000,
                 qPrintable(QString::number(sinceDeleted.elapsed())));
        QCOMPARE(h.prompts.shown.size(), std::size_t(1));
        const QString text = h.prompts.shown[0].text;
        QVERIFY2(text.startsWith(u"다운로드 실패!\n\n"_qs) && text.contains(u"지워졌습니다"_qs),
                 qPrintable(text));
        QVERIFY(!QFileInfo::exists(folder));
        QVERIFY(h.played.isEmpty());
        QVERIFY(!h.job.isRunning());
    }

    void closingBusyAndAnsweringNoGoesOn()
    {
        Harness h;
        // The first No keeps the transfer going, the second declines to play the finished file.
        h.prompts.answers = {ScriptedPrompts::Answer::No, ScriptedPrompts::Answer::No};
        bool visibleAfterClose = false;
        PumpHook hook([&] { return h.bar()->value() >= 10; },
                      [&] {
                          h.window.close();
                          // A refused close must leave the window open, which can be seen only
                          // while the transfer runs.
                          visibleAfterClose = h.window.isVisible();
                      });
        h.run(server.url(u"/paced"_qs), target());
        QVERIFY(hook.fired);
        QVERIFY(visibleAfterClose);
        QVERIFY(!h.job.isCanceled());
        // The full 4194304 bytes: the question in between cost no data.
        QCOMPARE(QFileInfo(target()).size(), qint64(kPacedTotal));
        QCOMPARE(h.prompts.shown.size(), std::size_t(2));
        QCOMPARE(h.prompts.shown[0].kind, u"confirm"_qs);
        QCOMPARE(h.prompts.shown[1].kind, u"question"_qs); // the completion question
        QVERIFY(!h.window.isVisible());
    }

    // During a transfer the close box and Escape only ask; a Yes marks the job cancelled.
    void closingBusyOnlyAsks_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::addColumn<bool>("yes");
        QTest::newRow("close, no") << false << false;
        QTest::newRow("close, yes") << false << true;
        QTest::newRow("Escape, yes") << true << true;
    }
    void closingBusyOnlyAsks()
    {
        QFETCH(bool, escape);
        QFETCH(bool, yes);
        Harness h;
        // The second No answers the completion question of a transfer that goes on.
        h.prompts.answers = {yes ? ScriptedPrompts::Answer::Yes : ScriptedPrompts::Answer::No,
                             ScriptedPrompts::Answer::No};
        // These start as the opposite of what is expected: accepted true, visible false, canceled
        // the reverse of `yes`. The checks can then pass only on values set in the hook.
        bool accepted = true;
        bool visible = false;
        bool canceled = !yes;
        std::vector<ScriptedPrompts::Shown> asked;
        // Fires as soon as the job runs, so closing has to ask even before there is any progress.
        PumpHook hook([&] { return h.job.isRunning(); },
                      [&] {
                          if (escape)
                              QTest::keyClick(&h.window, Qt::Key_Escape);
                          else
                              accepted = h.window.close();
                          visible = h.window.isVisible();
                          canceled = h.job.isCanceled();
                          // Copied here, since a transfer that goes on adds its completion
                          // question to the list later.
                          asked = h.prompts.shown;
                      });
        h.run(server.url(u"/paced"_qs), target());
        QVERIFY(hook.fired);
        if (!escape)
            QVERIFY(!accepted);
        QVERIFY(visible);
        QCOMPARE(canceled, yes);
        QCOMPARE(asked.size(), std::size_t(1));
        QCOMPARE(asked[0].kind, u"confirm"_qs);
        QCOMPARE(asked[0].text, u"다운로드가 진행중입니다.\n\n취소하시겠습니까?"_qs);
        QCOMPARE(asked[0].icon, ScriptedPrompts::Icon::Warning);
    }

    // Quitting is no cancel: what came so far stays for the next download of the episode.
    void quittingStopsQuietly()
    {
        writeFile(target(), kOldTarget);
        const QByteArray before = fileState(target());
        HttpClient::Options options;
        options.stallSeconds = 5;
        Harness h(options);
        // At 25 the server has sent its 50000 bytes and is silent, so the size kept is known
        // exactly.
        PumpHook hook([&] { return h.bar()->value() >= 25; }, [&] { h.job.cancelForQuit(); });
        h.run(server.url(u"/stall"_qs), target());
        QVERIFY(hook.fired);
        // No question and no message, unlike a cancel, which shows both.
        QVERIFY(h.prompts.shown.empty());
        QCOMPARE(fileState(target()), before);
        // The ".part" and its record stay as after a broken connection, ready to be continued.
        QCOMPARE(QFileInfo(part()).size(), qint64(50'000));
        QVERIFY(QFile::exists(record()));
        QVERIFY(!h.job.isRunning());
        QVERIFY(!h.window.isVisible());
    }
};

QTEST_MAIN(TestStartDownload)
#include "tst_start_download.moc"

/*
 * Drives DownloadJob over real HTTP against a loopback server and compares its signals, its return
 * value and the files it leaves. One server, started before the first test, answers for the whole
 * class; the tests that download make their own temporary folder, client and job. run() returns
 * only with the outcome, so the cancels and the checks made during a transfer sit in slots
 * connected to the job's signals beforehand.
 */
#include "platform/http_client.h"
#include "session/download_job.h"
#include "tests/support/loopback_server.h"
#include "tests/support/test_files.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <thread>

using namespace morvane;
using Outcome = DownloadJob::Outcome;

namespace {

// Shared by the server's handler and the tests and only read, so it needs no lock. In pieces of
// 16,384 bytes it takes 25, the last of 6,784, which leaves many points at which to cancel.
const QByteArray kBody = test::Pattern(400'000);

} // namespace

// The download with no window: what it says, in which order, and what it leaves on disk.
class TestDownloadJob : public QObject
{
    Q_OBJECT

    test::LoopbackServer server;

    QString url(const char *path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2")
            .arg(server.port())
            .arg(QLatin1StringView(path));
    }

private slots:
    void initTestCase()
    {
        // QSignalSpy keeps signal arguments as QVariants, so the type is registered before
        // endings() spies on finished.
        qRegisterMetaType<DownloadJob::Outcome>();
        // In pieces a moment apart, so a cancel arrives during the transfer.
        server.http.Get("/ok", [](const httplib::Request &, httplib::Response &res) {
            res.set_header("ETag", "\"x\""); // what lets a cut transfer be resumed
            res.set_content_provider(static_cast<size_t>(kBody.size()), "audio/mpeg",
                                     [](size_t offset, size_t length, httplib::DataSink &sink) {
                                         // httplib passes the bytes still to send as length and
                                         // calls again with the offset moved on, so the last piece
                                         // is shorter.
                                         const size_t n = std::min<size_t>(length, 16 << 10);
                                         std::this_thread::sleep_for(std::chrono::milliseconds(3));
                                         sink.write(kBody.constData() + offset, n);
                                         return true;
                                     });
        });
        server.start();
    }

    // Every listener hears the end before the outcome is told, and the job counts as running
    // until then; what arrived is the file.
    void signalsInOrder()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"a.mp3"_qs);
        HttpClient http;
        DownloadJob job(http);
        QStringList heard;
        quint64 last = 0;
        connect(&job, &DownloadJob::started, this, [&](const QString &u, const QString &p) {
            QCOMPARE(u, url("/ok"));
            QCOMPARE(p, path);
            heard << u"started"_qs;
        });
        connect(&job, &DownloadJob::progress, this, [&](quint64 received, quint64 total) {
            QVERIFY(received >= last);
            QCOMPARE(total, quint64(kBody.size()));
            last = received;
            // Repeats fold into one entry, since the number of progress signals is not fixed.
            // last() needs a non-empty list: started must have come first.
            if (heard.last() != u"progress")
                heard << u"progress"_qs;
        });
        connect(&job, &DownloadJob::ended, this,
                [&](bool ok, const QString &p, const QString &reason) {
                    // A bool prints as 1 or 0; success has an empty reason, hence the trailing
                    // space in the expected "ended 1 ".
                    heard << QStringLiteral("ended %1 %2").arg(ok).arg(reason);
                    QCOMPARE(p, path);
                    QVERIFY(job.isRunning());
                });
        connect(&job, &DownloadJob::finished, this, [&](Outcome outcome) {
            heard << QStringLiteral("finished %1").arg(int(outcome));
            QVERIFY(job.isRunning());
        });
        QCOMPARE(job.run(url("/ok"), path), Outcome::Succeeded);
        QVERIFY(!job.isRunning());
        QCOMPARE(heard,
                 (QStringList{u"started"_qs, u"progress"_qs, u"ended 1 "_qs, u"finished 0"_qs}));
        QCOMPARE(last, quint64(kBody.size()));
        QCOMPARE(test::contents(path), kBody);
        QVERIFY(!QFile::exists(path + u".part"_qs));
    }

    // Three runs that do not succeed. The failure is told through ended, the two cancels are not,
    // and only the quit keeps its .part file.
    void endings_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<int>("cancel"); // 0 none, 1 the user's, 2 the program's end
        QTest::addColumn<int>("outcome");
        QTest::addColumn<bool>("ended");
        QTest::addColumn<bool>("partKept");
        // No handler is registered for this path, so the server answers 404.
        QTest::newRow("not found")
            << QByteArray("/missing") << 0 << int(Outcome::Failed) << true << false;
        QTest::newRow("cancelled")
            << QByteArray("/ok") << 1 << int(Outcome::Canceled) << false << false;
        QTest::newRow("quit") << QByteArray("/ok") << 2 << int(Outcome::Quit) << false << true;
    }
    void endings()
    {
        QFETCH(QByteArray, path);
        QFETCH(int, cancel);
        QFETCH(int, outcome);
        QFETCH(bool, ended);
        QFETCH(bool, partKept);
        QTemporaryDir dir;
        const QString target = dir.filePath(u"a.mp3"_qs);
        // An earlier file stands at the target, so the last checks show that none of these endings
        // replaces it.
        test::writeFile(target, "old");
        HttpClient http;
        DownloadJob job(http);
        QSignalSpy ends(&job, &DownloadJob::ended);
        QSignalSpy finishes(&job, &DownloadJob::finished);
        connect(&job, &DownloadJob::progress, this, [&](quint64 received) {
            // Only a count strictly between 0 and 400,000, such as 16,384, lets the cancel cut a
            // transfer that has begun and is not complete.
            if (received == 0 || received == quint64(kBody.size()))
                return;
            if (cancel == 1)
                job.cancel();
            else if (cancel == 2)
                job.cancelForQuit();
        });
        QCOMPARE(int(job.run(url(path.constData()), target)), outcome);
        QCOMPARE(ends.count(), ended ? 1 : 0);
        if (ended) {
            QCOMPARE(ends.at(0).at(0).toBool(), false);
            QVERIFY(!ends.at(0).at(2).toString().isEmpty());
        }
        // Unlike ended, finished comes exactly once for failure and cancel alike.
        QCOMPARE(finishes.count(), 1);
        QCOMPARE(test::contents(target), QByteArray("old"));
        QCOMPARE(QFile::exists(target + u".part"_qs), partKept);
    }

    // Without an address run() returns Failed and never emits started, though a target path is
    // given.
    void emptyJobDoesNothing()
    {
        HttpClient http;
        DownloadJob job(http);
        QSignalSpy started(&job, &DownloadJob::started);
        QCOMPARE(job.run(QString(), u"/tmp/x"_qs), Outcome::Failed);
        QCOMPARE(started.count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestDownloadJob)
#include "tst_download_job.moc"

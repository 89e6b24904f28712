/*
 * Checks that a download which was cut short goes on from its ".part" file and JSON record, and
 * starts over when the server's answer or the leftovers do not fit. A local server gives the
 * chosen kind of answer and logs the range headers and body bytes of every request. The tests
 * first make or plant a half file, set the server's public fields between runs, run the harness
 * again, and compare the finished file with the log. The server's thread reads those fields
 * without the lock, so they change only while no download is running.
 */
#include "download/download_window.h"
#include "platform/http_client.h"
#include "tests/download/download_harness.h"
#include "tests/support/loopback_server.h"
#include "tests/support/scripted_prompts.h"
#include "tests/support/test_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <deque>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

using morvane::HttpClient;
using morvane::test::fileState;
using morvane::test::Harness;
using morvane::test::LoopbackServer;
using morvane::test::Pattern;
using morvane::test::PumpHook;
using morvane::test::ScriptedPrompts;
using morvane::test::writeFile;
using namespace std::chrono_literals;

namespace {

// 2 MiB, or 2097152 bytes, so the label reads "2.000 MB" and the cuts fall on round shares: kHalf
// is 1048576 bytes, or 16 pieces of kPiece.
constexpr qint64 kSize = 2 << 20;
constexpr qint64 kHalf = kSize / 2;
constexpr size_t kPiece = 64 << 10;
// The end of the failure text when something was kept to continue from; the tests look for it as a
// suffix.
const QString kContinues =
    u"\n\n같은 에피소드를 같은 파일에 다시 다운로드하면 받은 곳부터 이어서 받습니다."_qs;

// How the server answers a request for a part of the file.
enum class Answer {
    Honest,        // 206 for the rest, or 200 when If-Range no longer matches
    IgnoreRange,   // always 200 with the whole file
    IgnoreIfRange, // 206 for the rest even when the file has changed
    NoValidator,   // as IgnoreIfRange, and the 206 names no validator
    WrongStart,    // 206 starting somewhere else
    OtherTotal,    // 206 for the rest of a file of another size
    Unsatisfiable  // 416
};

// One episode on a cpp-httplib server that logs every request and the body bytes it sent.
// cpp-httplib's own range handling is bypassed: every answer is the test's.
class EpisodeServer
{
public:
    // One request in order of arrival. A header the client did not send is logged as an empty
    // string, which is how the tests recognise a request for the whole file.
    struct Seen
    {
        std::string range;
        std::string ifRange;
        qint64 sent = 0;
    };

    QByteArray body = Pattern(kSize);
    // An empty validator is not sent at all; this holds for lastModified too.
    std::string etag = "\"v1\"";
    std::string lastModified;
    Answer answer = Answer::Honest;
    // Empty means that no answer is cut. Each request takes one entry, whether or not it asks for
    // a range.
    std::deque<qint64> cuts; // for the next requests in turn: body bytes before a hang-up
    std::chrono::milliseconds delay{0}; // before each answer
    std::chrono::milliseconds pace{0};  // between pieces of the body

    // The route is registered before the server starts listening, so the first request already
    // finds it.
    EpisodeServer()
    {
        server_.http.Get("/ep.mp3", [this](const httplib::Request &req, httplib::Response &res) {
            serve(req, res);
        });
        server_.start();
    }

    QString url() const { return server_.url(u"/ep.mp3"_qs); }
    // Returns a copy made under the lock, because the server's thread may still be adding to the
    // log while a test reads it.
    std::vector<Seen> log() const
    {
        std::lock_guard lock(mutex_);
        return log_;
    }
    // Sums the body bytes from the request with this index on: 0 takes in every request, 1 leaves
    // out the first download. Usable while a transfer is running.
    qint64 sentSince(size_t request) const
    {
        qint64 n = 0;
        const auto seen = log();
        for (size_t i = request; i < seen.size(); ++i)
            n += seen[i].sent;
        return n;
    }
    // The file now differs, and so does its validator.
    void change()
    {
        // Inverting the bytes keeps the size, so only the validator can tell the two versions
        // apart. Halves of different versions joined together would fail the hash check.
        for (char &c : body)
            c = static_cast<char>(~c);
        etag = "\"v2\"";
        if (!lastModified.empty())
            lastModified = "Tue, 22 Dec 2026 06:00:00 GMT";
    }

private:
    // Logs the request, decides between 200, 206 and 416 from the headers and `answer`, and leaves
    // the body to a content provider that cpp-httplib calls after this method has returned.
    void serve(const httplib::Request &req, httplib::Response &res)
    {
        // The library cuts the response itself by these parsed ranges once the handler returns.
        // Left in place, they would be applied to a body that already begins at `start`.
        const_cast<httplib::Request &>(req).ranges.clear();
        // -1 stands for no cut, since 0 is a real one: a hang-up before the first body byte.
        qint64 cut = -1;
        size_t index;
        {
            // The log entry and the cut are taken in one locked step. The lock ends before the
            // sleep below, so a test can read the log while an answer is delayed.
            std::lock_guard lock(mutex_);
            log_.push_back({req.get_header_value("Range"), req.get_header_value("If-Range")});
            // Entries are only appended, so the index still names this request when the provider
            // runs later. A reference into the vector could dangle after it grows.
            index = log_.size() - 1;
            if (!cuts.empty()) {
                cut = cuts.front();
                cuts.pop_front();
            }
        }
        std::this_thread::sleep_for(delay);
        if (!etag.empty())
            res.set_header("ETag", etag);
        if (!lastModified.empty())
            res.set_header("Last-Modified", lastModified);

        // -1 means the whole file with a 200; from 0 up it is the first byte of a 206.
        qint64 from = -1;
        const std::string range = req.get_header_value("Range");
        // Only an open range counts: "bytes=1048576-" gives 1048576, while "bytes=0-99" leaves the
        // whole file. The prefix test comes first, so back() is not called on an empty string.
        if (range.rfind("bytes=", 0) == 0 && range.back() == '-')
            from = std::stoll(range.substr(6));
        const std::string ifRange = req.get_header_value("If-Range");
        // A request without If-Range counts as a match, as its range has no condition attached.
        const bool matches = ifRange.empty() || ifRange == etag || ifRange == lastModified;
        const bool ignoresIfRange =
            answer == Answer::IgnoreIfRange || answer == Answer::NoValidator;
        // This is where an honest server falls back to the whole file: after change() the client
        // still sends the old validator, nothing matches, and the range is dropped.
        if (answer == Answer::IgnoreRange || (!matches && !ignoresIfRange))
            from = -1;
        // Only a 206 loses its validators. The repeated request for the whole file has no range,
        // so its 200 names them again.
        if (from >= 0 && answer == Answer::NoValidator) {
            res.headers.erase("ETag");
            res.headers.erase("Last-Modified");
        }
        qint64 start = from < 0 ? 0 : from;
        qint64 total = body.size();
        if (from >= 0) {
            if (answer == Answer::Unsatisfiable) {
                // Returns before a body provider is set, so this request adds nothing to the bytes
                // sent.
                res.status = 416;
                res.set_header("Content-Range", "bytes */" + std::to_string(total));
                return;
            }
            // For a request from 1048576 the body and its Content-Range both begin at 524288, so
            // the answer is consistent but not what was asked for.
            if (answer == Answer::WrongStart)
                start = from / 2;
            // Only the stated total changes, from 2097152 to 2098152; the range and the bytes stay
            // right.
            if (answer == Answer::OtherTotal)
                total += 1000;
            res.status = 206;
            // The last position is inclusive, hence size - 1: the honest second half is "bytes
            // 1048576-2097151/2097152".
            res.set_header("Content-Range", "bytes " + std::to_string(start) + "-" +
                                                std::to_string(body.size() - 1) + "/" +
                                                std::to_string(total));
        }
        // `offset` counts from the start of this answer, not of the file, so `start` is added when
        // reading the body. The local values are captured by copy because serve() is over when
        // this runs.
        res.set_content_provider(
            static_cast<size_t>(body.size() - start), "audio/mpeg",
            [this, start, cut, index](size_t offset, size_t length, httplib::DataSink &sink) {
                std::this_thread::sleep_for(pace);
                size_t n = std::min(length, kPiece);
                // Shortens the piece that would cross the cut. With a cut at 524288 the piece at
                // 458752 still goes out whole, and the next call gets n = 0.
                if (cut >= 0 && static_cast<qint64>(offset + n) > cut)
                    n = static_cast<size_t>(cut) - offset;
                // Returning false makes the library drop the connection short of the announced
                // length, which the client sees as a broken transfer.
                if (n == 0)
                    return false; // hang up
                {
                    std::lock_guard lock(mutex_);
                    // Counted before the write, so the number is what was handed to the socket and
                    // not what the client has stored.
                    log_[index].sent += static_cast<qint64>(n);
                }
                return sink.write(body.constData() + start + offset, n);
            });
    }

    LoopbackServer server_;
    mutable std::mutex mutex_;
    std::vector<Seen> log_;
};

// Hex digest, the form in which fileState describes a file that is there.
QByteArray sha(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

// The Range header expected after a cut at half: "bytes=1048576-".
QString half()
{
    return QStringLiteral("bytes=%1-").arg(kHalf);
}

} // namespace

// The rows share one temporary folder, which init() empties, while each row makes its own server,
// so the log begins with that row's first request.
class TestResumeDownload : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString target() const { return dir.filePath(u"ep.mp3"_qs); }
    QString part() const { return target() + u".part"_qs; }
    // The record is named after the ".part": ep.mp3.part.json.
    QString record() const { return part() + u".json"_qs; }
    // -1 for a missing file, so that it differs from an empty one.
    qint64 partSize() const { return QFileInfo::exists(part()) ? QFileInfo(part()).size() : -1; }

    // The first download, cut in the middle: it leaves half the file to continue.
    void cutInTheMiddle(EpisodeServer &server, Harness &h)
    {
        // One entry only: the download after this one runs uncut unless the test sets `cuts`
        // again. This request becomes log()[0].
        server.cuts = {kHalf};
        h.run(server.url(), target());
        QCOMPARE(partSize(), kHalf);
        QVERIFY(QFile::exists(record()));
        QCOMPARE(h.prompts.shown.size(), std::size_t(1));
        QVERIFY2(h.prompts.shown[0].text.endsWith(kContinues), qPrintable(h.prompts.shown[0].text));
        QCOMPARE(fileState(target()), QByteArray("absent"));
        // verifyFinished() expects no prompts, so the one for the cut is dropped here.
        h.prompts.shown.clear();
    }

    // Needs playAfterDown set, or the completion question would show up among the prompts. One
    // played file in the harness's whole life also proves that the cut run played nothing.
    void verifyFinished(const EpisodeServer &server, const Harness &h)
    {
        QCOMPARE(fileState(target()), sha(server.body));
        QCOMPARE(partSize(), qint64(-1));
        QVERIFY(!QFile::exists(record()));
        QCOMPARE(h.played.size(), 1);
        QVERIFY(h.prompts.shown.empty());
    }

private slots:
    void init()
    {
        QVERIFY(dir.isValid());
        // QDir::Files alone would pass over the pipes and dangling links that a failed row can
        // leave behind; QDir::System lists them as well.
        for (const QString &f : QDir(dir.path()).entryList(QDir::Files | QDir::System))
            QFile::remove(dir.filePath(f));
    }

    void continuesAfterACut_data()
    {
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<bool>("byDate");  // the server gives Last-Modified, no ETag
        QTest::addColumn<int>("requests"); // for the second download
        QTest::addColumn<qint64>("sent");  // body bytes over the wire for it
        // The rest only.
        QTest::newRow("206 for the rest") << Answer::Honest << false << false << 1 << kHalf;
        QTest::newRow("by Last-Modified") << Answer::Honest << false << true << 1 << kHalf;
        // The whole file: its body is taken from the start.
        QTest::newRow("Range ignored") << Answer::IgnoreRange << false << false << 1 << kSize;
        QTest::newRow("file changed") << Answer::Honest << true << false << 1 << kSize;
        QTest::newRow("changed, by date") << Answer::Honest << true << true << 1 << kSize;
        // An answer that cannot be added to the ".part": asked again for the whole file.
        QTest::newRow("changed, If-Range ignored")
            << Answer::IgnoreIfRange << true << false << 2 << kSize;
        // A 206 that does not name the validator If-Range carried may be another file's.
        QTest::newRow("changed, If-Range ignored, no ETag on the 206")
            << Answer::NoValidator << true << false << 2 << kSize;
        QTest::newRow("changed, by date, If-Range ignored, no date on the 206")
            << Answer::NoValidator << true << true << 2 << kSize;
        // The file is in fact the same, but the client cannot know it from this 206, so the price
        // is a second request.
        QTest::newRow("unchanged, no ETag on the 206")
            << Answer::NoValidator << false << false << 2 << kSize;
        QTest::newRow("wrong start") << Answer::WrongStart << false << false << 2 << kSize;
        QTest::newRow("other total") << Answer::OtherTotal << false << false << 2 << kSize;
        QTest::newRow("416") << Answer::Unsatisfiable << false << false << 2 << kSize;
    }
    void continuesAfterACut()
    {
        QFETCH(Answer, answer);
        QFETCH(bool, changed);
        QFETCH(bool, byDate);
        QFETCH(int, requests);
        QFETCH(qint64, sent);
        EpisodeServer server;
        // Set before the first download, because the record keeps the validator which that answer
        // named.
        if (byDate) {
            server.etag.clear();
            server.lastModified = "Mon, 21 Dec 2026 06:00:00 GMT";
        }
        Harness h;
        h.playAfterDown = true;
        cutInTheMiddle(server, h);
        // The change and the odd answer come after the cut, so the half file always stems from an
        // honest first answer.
        if (changed)
            server.change();
        server.answer = answer;

        h.run(server.url(), target());
        verifyFinished(server, h);
        const auto log = server.log();
        // One request for the cut download, then those of the row.
        QCOMPARE(log.size(), std::size_t(1 + requests));
        QCOMPARE(QString::fromStdString(log[1].range), half());
        QCOMPARE(log[1].ifRange, byDate ? "Mon, 21 Dec 2026 06:00:00 GMT" : "\"v1\"");
        // With one request the last entry is log[1] itself; with two, the last one must have asked
        // for the whole file without a Range.
        QCOMPARE(log.back().range, requests == 1 ? log[1].range : std::string());
        QCOMPARE(log.back().sent, sent);
    }

    // Cut again while continuing: the ".part" grows, and progress counts the whole file from
    // the first moment of each continuation.
    void cutTwice()
    {
        EpisodeServer server;
        Harness h;
        h.playAfterDown = true;
        cutInTheMiddle(server, h);

        // Counted within the second answer, which starts at 1048576, so the ".part" ends at
        // 1048576 + 524288 = 1572864 bytes.
        server.cuts = {kHalf / 2};
        h.run(server.url(), target());
        QCOMPARE(partSize(), kHalf + kHalf / 2);
        QVERIFY(h.prompts.texts().value(0).endsWith(kContinues));
        h.prompts.shown.clear();

        server.delay = 300ms; // the label is read before any byte arrives
        QString firstLabel;
        int firstBar = -1;
        // Fires as soon as the label differs from its prepared text, which catches the first
        // progress shown for this run.
        PumpHook hook([&] { return h.label()->text() != u"Downloading...  "_qs; },
                      [&] {
                          firstLabel = h.label()->text();
                          firstBar = h.bar()->value();
                      });
        h.run(server.url(), target());
        verifyFinished(server, h);
        QVERIFY(hook.fired);
        QCOMPARE(firstLabel, u"Downloading... ( 1.500/2.000 MB )"_qs);
        // 1.5 of 2 MB. A count that began at the continuation would start at 0.
        QCOMPARE(firstBar, 75);
        const auto log = server.log();
        QCOMPARE(log.size(), std::size_t(3));
        QCOMPARE(log[1].range, half().toStdString());
        QCOMPARE(log[2].range, QStringLiteral("bytes=%1-").arg(kHalf + kHalf / 2).toStdString());
        // 1048576 + 524288 + 524288 = 2097152.
        QCOMPARE(server.sentSince(0), kSize); // no byte went over the wire twice
    }

    void cancelForgetsWhatWasKept()
    {
        EpisodeServer server;
        HttpClient::Options options;
        options.stallSeconds = 5;
        Harness h(options);
        h.playAfterDown = true;
        cutInTheMiddle(server, h);

        // The remaining 16 pieces now take at least 160 ms, which leaves time to close the window
        // in between.
        server.pace = 10ms;
        h.prompts.answers.push_back(ScriptedPrompts::Answer::Yes);
        // Request 0 is the cut download, so this waits until the continuation itself has sent body
        // bytes.
        PumpHook hook([&] { return server.sentSince(1) > 0; }, [&] { h.window.close(); });
        h.run(server.url(), target());
        QVERIFY(hook.fired);
        // Entry 0 is the question whether to cancel.
        QCOMPARE(h.prompts.texts().value(1), u"다운로드가 취소되었습니다."_qs);
        QCOMPARE(partSize(), qint64(-1));
        QVERIFY(!QFile::exists(record()));

        h.prompts.shown.clear();
        server.pace = 0ms;
        h.run(server.url(), target());
        verifyFinished(server, h);
        const auto log = server.log();
        QCOMPARE(log.size(), std::size_t(3));
        // With the record gone there is nothing to continue, so the file is asked for from the
        // start.
        QCOMPARE(log[2].range, std::string());
        QCOMPARE(log[2].sent, kSize);
    }

    // What an earlier run left beside the target is read, never trusted: whatever does not
    // fit starts the file over, and nothing outside the target's name is written.
    void leftoversThatDoNotFit_data()
    {
        QTest::addColumn<QByteArray>("stored"); // %1 is the address
        QTest::addColumn<QString>("kind");      // how the ".part" is there
        QTest::addColumn<bool>("continues");
        // A record as the program writes it, with `change` applied.
        const auto stored = [](QJsonObject change) {
            QJsonObject o{{u"address"_qs, u"%1"_qs},
                          {u"etag"_qs, u"\"v1\""_qs},
                          {u"total"_qs, double(kSize)}};
            // A null value removes the key and any other value replaces it: {etag: null} leaves
            // the address and the total.
            for (auto it = change.begin(); it != change.end(); ++it) {
                if (it->isNull())
                    o.remove(it.key());
                else
                    o.insert(it.key(), *it);
            }
            return QJsonDocument(o).toJson(QJsonDocument::Compact);
        };
        const QByteArray good = stored({});
        QTest::newRow("fits") << good << u"file"_qs << true;
        QTest::newRow("no record") << QByteArray() << u"file"_qs << false;
        // The first 20 bytes end inside the second key: {"address":"%1","eta
        QTest::newRow("not JSON") << good.left(20) << u"file"_qs << false;
        QTest::newRow("another address")
            << stored({{u"address"_qs, u"http://127.0.0.1:1/other.mp3"_qs}}) << u"file"_qs << false;
        QTest::newRow("no validator")
            << stored({{u"etag"_qs, QJsonValue::Null}}) << u"file"_qs << false;
        // HTTP allows only a strong tag in If-Range, as a weak one does not promise identical
        // bytes.
        QTest::newRow("weak ETag") << stored({{u"etag"_qs, u"W/\"v1\""_qs}}) << u"file"_qs << false;
        // Sent as it stands, this value would add a header line of its own to the request.
        QTest::newRow("line break in the validator")
            << stored({{u"etag"_qs, u"\"v1\"\r\nX-Extra: 1"_qs}}) << u"file"_qs << false;
        QTest::newRow("validator not ASCII")
            << stored({{u"etag"_qs, u"\"v1\u00e9\""_qs}}) << u"file"_qs << false;
        QTest::newRow("total not whole")
            << stored({{u"total"_qs, kSize + 0.5}}) << u"file"_qs << false;
        QTest::newRow("total a text")
            << stored({{u"total"_qs, QString::number(kSize)}}) << u"file"_qs << false;
        // The ".part" holds 1048576 bytes, more than the 1000 named here.
        QTest::newRow(".part longer than the total")
            << stored({{u"total"_qs, 1000}}) << u"file"_qs << false;
        // Leading spaces are valid JSON, so the size alone is the reason to refuse this record.
        QTest::newRow("oversized record") << QByteArray(5000, ' ') + good << u"file"_qs << false;
        QTest::newRow(".part links elsewhere") << good << u"symlink"_qs << false;
        // A hard link looks like a regular file; only its link count shows that writing to it
        // would change elsewhere.bin too.
        QTest::newRow(".part has a second name") << good << u"hardlink"_qs << false;
        QTest::newRow("record links elsewhere") << good << u"record symlink"_qs << false;
        // Opening a pipe for reading normally blocks until someone writes, so this row would hang
        // if the ".part" were simply opened.
        QTest::newRow(".part is a pipe") << good << u"fifo"_qs << false;
        QTest::newRow("record is a pipe") << good << u"record fifo"_qs << false;
    }
    void leftoversThatDoNotFit()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, kind);
        QFETCH(bool, continues);
        EpisodeServer server;
        // The true first half of the body: in the refused rows the content would fit, and only the
        // record or the kind of file speaks against it.
        const QByteArray kept = server.body.left(kHalf);
        const QString outside = dir.filePath(u"elsewhere.bin"_qs);
        // Written for every row, so the check at the end that it is unchanged applies to all of
        // them.
        writeFile(outside, kept);
        if (kind == u"file" || kind == u"record fifo")
            writeFile(part(), kept);
        else if (kind == u"symlink")
            QVERIFY(QFile::link(outside, part()));
        else if (kind == u"hardlink")
            QCOMPARE(::link(QFile::encodeName(outside).constData(),
                            QFile::encodeName(part()).constData()),
                     0);
        else if (kind == u"fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(part()).constData(), 0644), 0);
        // The port is known only now, so the address goes in here. The row with another address
        // has no %1 and stays as it is.
        const QByteArray text = QByteArray(stored).replace("%1", server.url().toUtf8());
        if (kind == u"record fifo") {
            QCOMPARE(::mkfifo(QFile::encodeName(record()).constData(), 0644), 0);
        } else if (kind == u"record symlink") {
            writeFile(part(), kept);
            writeFile(outside + u".json"_qs, text);
            QVERIFY(QFile::link(outside + u".json"_qs, record()));
        } else if (!stored.isEmpty()) {
            writeFile(record(), text);
        }

        Harness h;
        h.playAfterDown = true;
        h.run(server.url(), target());
        const auto log = server.log();
        // One request in each row: leftovers are judged before the server is asked, not after a
        // refused range.
        QCOMPARE(log.size(), std::size_t(1));
        QCOMPARE(log[0].range, continues ? half().toStdString() : std::string());
        if (kind == u"record fifo") {
            // A pipe is no record of ours: the download went on without one and left it there.
            QVERIFY(QFileInfo(record()).exists() && !QFileInfo(record()).isFile());
            // verifyFinished() expects no record, so the pipe has to go first.
            QVERIFY(QFile::remove(record()));
        }
        verifyFinished(server, h);
        QCOMPARE(fileState(outside), sha(kept));
        if (kind == u"record symlink")
            QCOMPARE(fileState(outside + u".json"_qs), sha(text));
    }
};

QTEST_MAIN(TestResumeDownload)
#include "tst_resume_download.moc"

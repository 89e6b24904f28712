// Every reader of a file the program finds on disk rather than makes: whatever sits at the name
// (a pipe, a folder, something huge) is read only when it is a regular file of bounded size, and
// never holds the caller still.
#include "download/part_record.h"
#include "platform/ini_file.h"
#include "player/position_store.h"
#include "tests/support/test_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

using namespace morvane;
using morvane::test::writeFile;
using namespace std::chrono_literals;

namespace {

struct Reader
{
    const char *name;
    QByteArray good; // a file it takes
    QString value;   // what it reads from `good`
    qint64 limit;    // the largest file it reads
    bool followsLinks;
    // What it reads from the file at `path`; empty for nothing.
    std::function<QString(const QString &path)> read;
};

const std::vector<Reader> &readers()
{
    static const std::vector<Reader> list{
        {"listening positions", R"({"positions":[{"medium":"/ok.mp3","ms":50000}]})", u"50000"_qs,
         PositionStore::kMaxFileBytes, true,
         [](const QString &path) {
             // The store's file is "positions.json" in its folder: every reader gets that name.
             const auto ms = PositionStore(QFileInfo(path).path()).position(u"/ok.mp3"_qs);
             return ms ? QString::number(*ms) : QString();
         }},
        {"download record", R"({"address":"http://h/ep.mp3","etag":"\"v1\"","total":1000})",
         u"http://h/ep.mp3"_qs, PartRecord::kMaxFileBytes, false,
         [](const QString &path) {
             const auto r = PartRecord::load(path);
             return r ? r->address : QString();
         }},
        {"settings", "[RSS]\nURL=http://h/rss\n", u"http://h/rss"_qs, IniFile::kMaxFileBytes, true,
         [](const QString &path) {
             QString error;
             const auto ini = IniFile::tryLoad(path, error);
             return ini ? ini->readString(u"RSS", u"URL", QString()) : QString();
         }},
    };
    return list;
}

} // namespace

class TestFileReaders : public QObject
{
    Q_OBJECT

private slots:
    void whatIsAtTheName_data()
    {
        QTest::addColumn<int>("reader");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("reads");
        for (int i = 0; i < int(readers().size()); ++i) {
            const Reader &r = readers()[i];
            const auto row = [&](const char *kind, bool reads) {
                QTest::addRow("%s, %s", r.name, kind) << i << QString::fromUtf8(kind) << reads;
            };
            row("regular file", true);
            row("link to one", r.followsLinks);
            row("pipe", false);
            row("folder", false);
            row("one byte too large", false);
        }
    }
    void whatIsAtTheName()
    {
        QFETCH(int, reader);
        QFETCH(QString, kind);
        QFETCH(bool, reads);
        const Reader &r = readers()[reader];
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(u"positions.json"_qs);
        const QByteArray native = QFile::encodeName(path);
        if (kind == u"regular file") {
            writeFile(path, r.good);
        } else if (kind == u"link to one") {
            writeFile(dir.filePath(u"elsewhere"_qs), r.good);
            QVERIFY(QFile::link(dir.filePath(u"elsewhere"_qs), path));
        } else if (kind == u"pipe") {
            QCOMPARE(::mkfifo(native.constData(), 0600), 0);
        } else if (kind == u"folder") {
            QVERIFY(QDir().mkdir(path));
        } else {
            // Trailing white space: the text would be good but for its size.
            writeFile(path, r.good + QByteArray(r.limit + 1 - r.good.size(), ' '));
        }

        auto result = std::async(std::launch::async, [&r, path] { return r.read(path); });
        if (result.wait_for(5s) != std::future_status::ready) {
            // A reader stuck opening the pipe: a writer that comes and goes gives it the end of
            // the file, so the test can end.
            const int fd = ::open(native.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
            result.wait();
            QFAIL("the reader did not return within 5 s");
        }
        QCOMPARE(result.get(), reads ? r.value : QString());
    }
};

QTEST_GUILESS_MAIN(TestFileReaders)
#include "tst_file_readers.moc"

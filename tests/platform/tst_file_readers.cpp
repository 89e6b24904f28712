// Every reader and writer of a file the program finds on disk rather than makes: whatever sits at
// the name (a pipe, a device, a folder, something huge) is read only when it is a regular file of
// bounded size, never holds the caller still, and is never written over.
#include "download/part_record.h"
#include "platform/ini_file.h"
#include "platform/replace_file.h"
#include "player/position_store.h"
#include "player/sound_store.h"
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
#include <sys/sysmacros.h>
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

struct Writer
{
    const char *name;
    const char *file;        // the name it writes in its folder
    QByteArray good;         // a file it reads and replaces
    bool writesThroughLinks; // false: a link at the name is replaced instead
    // Writes the file at `path`; whether it says it did.
    std::function<bool(const QString &path)> write;
};

const std::vector<Writer> &writers()
{
    static const std::vector<Writer> list{
        {"replace", "any.txt", "old", true,
         [](const QString &path) { return !ReplaceFile(path, "new"); }},
        {"listening positions", "positions.json", R"({"positions":[]})", true,
         [](const QString &path) {
             return PositionStore(QFileInfo(path).path()).remember(u"/a.mp3"_qs, 45'000);
         }},
        {"sound", "sound.json", R"({"speed":1.5})", true,
         [](const QString &path) {
             return SoundStore(QFileInfo(path).path()).save({1.25, 60, false});
         }},
        {"download record", "ep.mp3.part.json", "{}", false,
         [](const QString &path) {
             PartRecord r;
             r.address = u"http://h/ep.mp3"_qs;
             r.etag = "\"v1\"";
             r.total = 1000;
             return r.save(path);
         }},
        {"settings", "morvane.ini", "[UI]\nLastTop=1\n", true,
         [](const QString &path) {
             QString error;
             auto ini = IniFile::tryLoad(path, error);
             if (!ini)
                 return false;
             ini->writeInteger(u"UI", u"LastTop", 5);
             return !ini->save(path);
         }},
    };
    return list;
}

// The kind of node at `path` itself, as lstat sees it.
mode_t kindAt(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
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

    // What the name finally leads to must be missing or a regular file; anything else, and a
    // link to it, stays as it was.
    void whatIsWrittenOver_data()
    {
        QTest::addColumn<int>("writer");
        QTest::addColumn<QString>("kind");
        for (int i = 0; i < int(writers().size()); ++i) {
            for (const char *kind :
                 {"missing", "regular file", "link to one", "link to nothing", "pipe",
                  "link to a pipe", "device", "link to a device", "folder"})
                QTest::addRow("%s, %s", writers()[i].name, kind) << i << QString::fromUtf8(kind);
        }
    }
    void whatIsWrittenOver()
    {
        QFETCH(int, writer);
        QFETCH(QString, kind);
        const Writer &w = writers()[writer];
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QString::fromUtf8(w.file));
        const QString target = dir.filePath(u"elsewhere"_qs);
        const bool link = kind.startsWith(u"link");
        const QString node = link ? target : path;
        const QByteArray native = QFile::encodeName(node);
        if (kind == u"regular file" || kind == u"link to one") {
            writeFile(node, w.good);
        } else if (kind.endsWith(u"pipe")) {
            QCOMPARE(::mkfifo(native.constData(), 0600), 0);
        } else if (kind.endsWith(u"device")) {
            // A null device node of our own, never one of the system's.
            if (::mknod(native.constData(), S_IFCHR | 0600, makedev(1, 3)) != 0)
                QSKIP("cannot make a device node here");
        } else if (kind == u"folder") {
            QVERIFY(QDir().mkdir(path));
        }
        if (link)
            QVERIFY(QFile::link(target, path));
        const mode_t before = kindAt(node);
        const bool usable = before == 0 || before == S_IFREG;
        // A pipe must not hold the writer either.
        auto result = std::async(std::launch::async, [&w, path] { return w.write(path); });
        if (result.wait_for(5s) != std::future_status::ready) {
            const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK);
            result.wait();
            if (fd >= 0)
                ::close(fd);
            QFAIL("the writer did not return within 5 s");
        }
        const bool wrote = result.get();

        if (link && !w.writesThroughLinks) {
            // The link itself is replaced by a file of its own; what it led to is untouched.
            QVERIFY(wrote);
            QCOMPARE(kindAt(path), mode_t(S_IFREG));
            QCOMPARE(kindAt(target), before);
            if (before == S_IFREG)
                QCOMPARE(morvane::test::contents(target), w.good);
            return;
        }
        QCOMPARE(wrote, usable);
        QCOMPARE(kindAt(path), link ? mode_t(S_IFLNK) : (usable ? mode_t(S_IFREG) : before));
        QCOMPARE(kindAt(node), usable ? mode_t(S_IFREG) : before);
        if (usable)
            QVERIFY(morvane::test::contents(node) != w.good);
    }
};

QTEST_GUILESS_MAIN(TestFileReaders)
#include "tst_file_readers.moc"

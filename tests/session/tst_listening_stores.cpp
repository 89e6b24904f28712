/*
 * Checks two stores that each keep a JSON file in a state folder: a set of heard episode
 * addresses, and a list of downloads with address, path and title. Each test works in its own
 * temporary folder, so nothing carries over between tests. The tests go from plain use, through
 * the bound on heard entries and the matching of paths, to odd things found under the file's name.
 * That last test builds both stores before it puts anything in place, so it relies on them looking
 * at the disk after construction.
 */
#include "session/downloaded_index.h"
#include "session/heard_store.h"
#include "tests/support/test_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace morvane;
using morvane::test::contents;
using morvane::test::writeFile;

namespace {

const QString kA = u"http://radio.example/orlo_20090421_down.mp3"_qs;
const QString kB = u"http://radio.example/orlo_20090422_down.mp3"_qs;

} // namespace

// The heard episodes and the downloaded files' episodes, kept in the state folder as the places
// are: what could not be read is never written over.
class TestListeningStores : public QObject
{
    Q_OBJECT
private slots:
    // The inner scope ends the first store before the second is built, so the second can know the
    // addresses only from the file.
    void heardAcrossInstances()
    {
        QTemporaryDir dir;
        // Neither state nor morvane exists yet inside the temporary folder, so the first write has
        // to create both levels.
        const QString folder = dir.filePath(u"state/morvane"_qs);
        {
            HeardStore store(folder);
            QVERIFY(store.heard().isEmpty());
            QVERIFY(store.forget(kA)); // nothing there: nothing written
            QVERIFY(!QFile::exists(store.filePath()));
            QVERIFY(store.markHeard(kA));
            QVERIFY(store.markHeard(kB));
            QVERIFY(store.markHeard(kA)); // once, now the latest
        }
        HeardStore store(folder);
        QCOMPARE(store.filePath(), folder + u"/heard.json"_qs);
        QCOMPARE(store.heard(), (QSet<QString>{kA, kB}));
        QVERIFY(store.forget(kB));
        QCOMPARE(store.heard(), QSet<QString>{kA});
        // An empty address is refused, and the refusal shows in the return value.
        QVERIFY(!store.markHeard(QString()));
    }

    // The oldest go beyond the bound; the newest stay.
    void heardIsBounded()
    {
        QTemporaryDir dir;
        HeardStore store(dir.path());
        // The <= is deliberate: it marks kMaxEntries + 1 addresses, numbered 0 to kMaxEntries, so
        // exactly one has to go, and that is number 0.
        for (int i = 0; i <= HeardStore::kMaxEntries; ++i)
            QVERIFY(store.markHeard(u"http://a.example/%1.mp3"_qs.arg(i)));
        const QSet<QString> heard = store.heard();
        QCOMPARE(heard.size(), HeardStore::kMaxEntries);
        QVERIFY(!heard.contains(u"http://a.example/0.mp3"_qs));
        QVERIFY(heard.contains(u"http://a.example/%1.mp3"_qs.arg(HeardStore::kMaxEntries)));
    }

    // One entry per file; the latest download to a path tells which episode it holds.
    void downloadsByPath()
    {
        QTemporaryDir dir;
        DownloadedIndex index(dir.path());
        // No file is ever created here: record() has to work from the path's text alone.
        const QString file = dir.filePath(u"down/orlo.mp3"_qs);
        QVERIFY(index.record({kA, file, u"오를로 (2009.04.21)"_qs}));
        QVERIFY(index.record({kB, dir.filePath(u"down/other.mp3"_qs), QString()}));
        // This path cleans to the one recorded first, so it replaces kA's entry and three records
        // leave two entries. kB now stands under two paths, which shows that the path is the key
        // and not the address.
        QVERIFY(index.record({kB, dir.filePath(u"down/../down/orlo.mp3"_qs), u"B"_qs}));
        // A relative path is refused and adds nothing to the count below.
        QVERIFY(!index.record({kA, u"relative.mp3"_qs, QString()}));
        QCOMPARE(index.entries().size(), std::size_t(2));
        const auto entry = index.forPath(file);
        QVERIFY(entry);
        // The entry holds the cleaned path, not the spelling with ".." that was passed in.
        QCOMPARE(*entry, (DownloadedIndex::Entry{kB, file, u"B"_qs}));
        QVERIFY(!index.forPath(dir.filePath(u"down/none.mp3"_qs)));
    }

    // What is found at the file's name: read, kept aside once, or left alone.
    void loadStates_data()
    {
        // "kind" picks what is put at the path, "written" tells whether a later change must
        // succeed, and "keptAside" whether a copy ending in .bad must then exist.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("written");
        QTest::addColumn<bool>("keptAside");
        QTest::newRow("not JSON") << u"damaged"_qs << true << true;
        QTest::newRow("no list under the key") << u"wrong list"_qs << true << true;
        // The list itself is sound and only its entries are unusable, so they are dropped and the
        // file is written over without a .bad copy.
        QTest::newRow("entries of another form") << u"odd entries"_qs << true << false;
        QTest::newRow("a pipe") << u"fifo"_qs << false << false;
        QTest::newRow("a link to a pipe") << u"link to fifo"_qs << false << false;
        QTest::newRow("a folder") << u"folder"_qs << false << false;
        // The content is 2 MiB of spaces, which is no valid JSON either. Expecting no write and no
        // .bad copy shows that size is judged before content.
        QTest::newRow("too large") << u"large"_qs << false << false;
    }
    void loadStates()
    {
        QFETCH(QString, kind);
        QFETCH(bool, written);
        QFETCH(bool, keptAside);
        QTemporaryDir dir;
        HeardStore heard(dir.path());
        DownloadedIndex index(dir.path());
        // One text serves both stores, since each looks under its own key. No heard entry is a
        // string, and no download has a usable address and path.
        const QByteArray odd = R"({"heard":[1,{"x":2}],"downloads":[1,{"address":""}]})";
        for (const QString &path : {heard.filePath(), index.filePath()}) {
            const QByteArray path8 = QFile::encodeName(path);
            if (kind == u"damaged")
                writeFile(path, "{not json");
            else if (kind == u"wrong list")
                writeFile(path, R"({"heard":7,"downloads":"x"})");
            else if (kind == u"odd entries")
                writeFile(path, odd);
            else if (kind == u"fifo")
                QCOMPARE(mkfifo(path8.constData(), 0600), 0);
            else if (kind == u"link to fifo") {
                // The pipe lies beside the path and the link stands at the path itself, so a check
                // that does not follow links would miss the pipe.
                QCOMPARE(mkfifo(QFile::encodeName(path + u".fifo"_qs).constData(), 0600), 0);
                QVERIFY(QFile::link(path + u".fifo"_qs, path));
            } else if (kind == u"folder")
                QVERIFY(QDir().mkpath(path));
            else if (kind == u"large")
                writeFile(path, QByteArray(2 * 1024 * 1024, ' '));
        }
        // Reads plain files only: opening a pipe that has no writer would block the test.
        // Everything else gives a fixed marker.
        const auto before = [](const QString &path) {
            const QFileInfo info(path);
            return info.isFile() && !info.isSymLink() ? contents(path) : QByteArray("not a file");
        };
        const QByteArray heardBefore = before(heard.filePath());
        const QByteArray indexBefore = before(index.filePath());

        // Each reads as empty, and never blocks on the pipe.
        QVERIFY(heard.heard().isEmpty());
        QVERIFY(index.entries().empty());
        QCOMPARE(heard.markHeard(kA), written);
        QCOMPARE(index.record({kA, dir.filePath(u"a.mp3"_qs), u"A"_qs}), written);
        QCOMPARE(QFile::exists(heard.filePath() + u".bad"_qs), keptAside);
        QCOMPARE(QFile::exists(index.filePath() + u".bad"_qs), keptAside);
        if (written) {
            // Only the new entry is there, so nothing of the unreadable content came through.
            QCOMPARE(heard.heard(), QSet<QString>{kA});
            QCOMPARE(index.entries().size(), std::size_t(1));
        } else {
            QCOMPARE(before(heard.filePath()), heardBefore);
            QCOMPARE(before(index.filePath()), indexBefore);
            // The link must still be a link: a save that renames a new file over the path would
            // have replaced it.
            QCOMPARE(QFileInfo(heard.filePath()).isSymLink(), kind == u"link to fifo");
        }
    }
};

QTEST_GUILESS_MAIN(TestListeningStores)
#include "tst_listening_stores.moc"

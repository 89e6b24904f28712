#include "player/position_store.h"
#include "player/sound_store.h"
#include "tests/support/test_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;

using morvane::test::contents;
using morvane::test::writeFile;

class TestPositionStore : public QObject
{
    Q_OBJECT

private slots:
    // Kept across instances, per medium, in a folder made on the first save.
    void remembersAndForgets()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(u"state/morvane"_qs);
        const QString path = u"/home/me/음악/2009-04-21.mp3"_qs;
        const QString address = u"http://radio.example/orlo_20090421_down.mp3"_qs;
        {
            // The inner scope ends this instance before the next one opens the same folder, so the
            // positions compared below must come from the file.
            PositionStore store(folder);
            QCOMPARE(store.position(path), std::nullopt);
            QVERIFY(store.forget(path)); // nothing to forget: nothing written
            QVERIFY(!QFile::exists(store.filePath()));
            QVERIFY(store.remember(path, 40'000));
            QVERIFY(store.remember(address, 95'500));
            // The same key again replaces its entry: 41'000 is expected later, not 40'000.
            QVERIFY(store.remember(path, 41'000));
        }
        PositionStore store(folder);
        QCOMPARE(store.filePath(), folder + u"/positions.json"_qs);
        QCOMPARE(store.position(path), 41'000);
        QCOMPARE(store.position(address), 95'500);
        QCOMPARE(store.position(path + u"x"_qs), std::nullopt);
        QVERIFY(store.forget(address));
        QCOMPARE(store.position(address), std::nullopt);
        QCOMPARE(store.position(path), 41'000);
    }

    void oldestDropped()
    {
        QTemporaryDir dir;
        PositionStore store(dir.path());
        const auto name = [](int i) { return u"http://host/%1.mp3"_qs.arg(i); };
        for (int i = 0; i < PositionStore::kMaxEntries; ++i)
            QVERIFY(store.remember(name(i), 60'000 + i));
        QVERIFY(store.remember(name(0), 70'000)); // used again: now the newest
        // One entry past the limit. Since name(0) was just refreshed, name(1) is now the oldest
        // and makes room, while name(2) keeps its 60'002.
        QVERIFY(store.remember(name(-1), 80'000));
        QCOMPARE(store.position(name(0)), 70'000);
        QCOMPARE(store.position(name(1)), std::nullopt); // the oldest went
        QCOMPARE(store.position(name(2)), 60'002);
        QCOMPARE(store.position(name(-1)), 80'000);
        // The file is parsed directly, because lookups would not show surplus entries left on
        // disk.
        const QJsonDocument doc = QJsonDocument::fromJson(contents(store.filePath()));
        QCOMPARE(doc[u"positions"_qs].toArray().size(), PositionStore::kMaxEntries);
    }

    // Long media (a deep folder's path): the oldest go before the file grows past what is read.
    void fileStaysReadable()
    {
        QTemporaryDir dir;
        PositionStore store(dir.path());
        const auto name = [](int i) -> QString {
            return u"/%1/"_qs.arg(i, 3, 10, QChar(u'0')) + QString(3500, u'x');
        };
        // As many as fit: one more would not.
        const qsizetype empty = PositionStore::toJson({}).size();
        const qsizetype each = PositionStore::toJson({{name(0), 60'000}}).size() - empty + 1;
        std::vector<PositionStore::Entry> entries;
        for (int i = 0; i < (PositionStore::kMaxFileBytes - empty + 1) / each; ++i)
            entries.push_back({name(i), 60'000});
        QVERIFY(PositionStore::toJson(entries).size() <= PositionStore::kMaxFileBytes);
        QVERIFY(PositionStore::toJson(entries).size() + each > PositionStore::kMaxFileBytes);
        writeFile(store.filePath(), PositionStore::toJson(entries));
        const int n = int(entries.size());

        QVERIFY(store.remember(name(n), 70'000));
        QVERIFY(QFileInfo(store.filePath()).size() <= PositionStore::kMaxFileBytes);
        QCOMPARE(store.position(name(n)), 70'000);
        QCOMPARE(store.position(name(0)), std::nullopt);
        QCOMPARE(store.position(name(1)), 60'000);

        // One medium that cannot fit at all is not remembered, and nothing else is lost.
        QVERIFY(!store.remember(QString(PositionStore::kMaxFileBytes, u'y'), 1));
        QCOMPARE(store.position(name(n)), 70'000);
    }

    // What this program did not write is skipped, never fatal. A file that is no list of
    // positions is kept aside once as ".bad" and a fresh one starts; one that could not be read
    // is never replaced.
    void damagedFile_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("kept");     // position of "/ok.mp3" still read, -1 for none
        QTest::addColumn<QString>("then"); // "saved", "moved aside" or "left alone"
        const QString saved = u"saved"_qs, aside = u"moved aside"_qs, left = u"left alone"_qs;
        QTest::newRow("empty") << QByteArray() << -1 << aside;
        QTest::newRow("not JSON") << QByteArray("\xff\xfe garbage {{") << -1 << aside;
        QTest::newRow("cut short")
            << QByteArray("{\"positions\":[{\"medium\":\"/ok.mp3\",\"ms\":5") << -1 << aside;
        QTest::newRow("an array") << QByteArray("[{\"medium\":\"/ok.mp3\",\"ms\":50000}]") << -1
                                  << aside;
        QTest::newRow("positions no list") << QByteArray("{\"positions\":7}") << -1 << aside;
        QTest::newRow("no positions") << QByteArray("{}") << -1 << saved;
        QTest::newRow("wrong entries beside a good one")
            << QByteArray("{\"positions\":[1,\"x\",{\"medium\":2,\"ms\":3},{\"medium\":\"/"
                          "a.mp3\",\"ms\":\"9\"},"
                          "{\"medium\":\"/b.mp3\",\"ms\":-5},{\"medium\":\"/c.mp3\",\"ms\":1e12},"
                          "{\"medium\":\"\",\"ms\":1},{\"medium\":\"/ok.mp3\",\"ms\":50000}]}")
            << 50'000 << saved;
        QTest::newRow("too large")
            << (QByteArray("{\"positions\":[{\"medium\":\"/ok.mp3\",\"ms\":50000}],\"pad\":\"") +
                QByteArray(PositionStore::kMaxFileBytes, 'x') + "\"}")
            << -1 << left;
    }
    void damagedFile()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, kept);
        QFETCH(QString, then);
        QTemporaryDir dir;
        PositionStore store(dir.path());
        const QString bad = store.filePath() + u".bad"_qs;
        writeFile(store.filePath(), text);
        QCOMPARE(store.position(u"/ok.mp3"_qs).value_or(-1), kept);
        for (const char *other : {"/a.mp3", "/b.mp3", "/c.mp3", ""})
            QCOMPARE(store.position(QString::fromUtf8(other)), std::nullopt);
        QVERIFY(store.forget(u"/ok.mp3"_qs) == (then != u"left alone"));
        QCOMPARE(QFile::exists(bad), false); // forgetting nothing moves nothing
        if (kept >= 0)
            QVERIFY(store.remember(u"/ok.mp3"_qs, kept));

        QCOMPARE(store.remember(u"/new.mp3"_qs, 45'000), then != u"left alone");
        if (then == u"left alone") {
            QCOMPARE(contents(store.filePath()), text);
            QVERIFY(!QFile::exists(bad));
            return;
        }
        QCOMPARE(store.position(u"/new.mp3"_qs), 45'000);
        QCOMPARE(store.position(u"/ok.mp3"_qs).value_or(-1), kept);
        QCOMPARE(contents(bad), then == u"moved aside" ? text : QByteArray("absent"));
        // Once: the fresh file is kept and added to.
        QVERIFY(store.remember(u"/newer.mp3"_qs, 46'000));
        QCOMPARE(store.position(u"/new.mp3"_qs), 45'000);
        QCOMPARE(contents(bad), then == u"moved aside" ? text : QByteArray("absent"));
    }

    void unwritableFolder()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath(u"file"_qs), "x");
        // No folder can be made below a plain file, not even by root, whom permission bits would
        // not stop.
        PositionStore store(dir.filePath(u"file/state"_qs)); // a folder under a plain file
        QVERIFY(!store.remember(u"/a.mp3"_qs, 45'000));
        // A failed save must not leave the position behind in memory either.
        QCOMPARE(store.position(u"/a.mp3"_qs), std::nullopt);
    }

    void defaultFolder()
    {
        // qgetenv gives an empty array both for an unset and for an empty variable, so this flag
        // is needed to put back the right one.
        const bool wasSet = qEnvironmentVariableIsSet("XDG_STATE_HOME");
        const QByteArray saved = qgetenv("XDG_STATE_HOME");
        qputenv("XDG_STATE_HOME", "/tmp/state-home");
        QCOMPARE(PositionStore::DefaultFolder(), u"/tmp/state-home/morvane"_qs);
        qputenv("XDG_STATE_HOME", "relative/state"); // not absolute: ignored, as XDG says
        QVERIFY(!PositionStore::DefaultFolder().startsWith(u"relative"_qs));
        QVERIFY(QDir::isAbsolutePath(PositionStore::DefaultFolder()));
        if (wasSet)
            qputenv("XDG_STATE_HOME", saved);
        else
            qunsetenv("XDG_STATE_HOME");
    }

    // The speed and volume beside the positions: what is damaged or out of range gives the
    // defaults or the nearest value allowed, never a failure. A file that is no JSON object is
    // kept aside as ".bad"; one that could not be read is not saved over in this run.
    void soundChoice_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<double>("speed");
        QTest::addColumn<int>("volume");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<QString>("then"); // "saved", "moved aside" or "left alone"
        const QString saved = u"saved"_qs, aside = u"moved aside"_qs, left = u"left alone"_qs;
        QTest::newRow("written") << QByteArray("{\"speed\":1.75,\"volume\":35,\"muted\":true}")
                                 << 1.75 << 35 << true << saved;
        QTest::newRow("missing file") << QByteArray() << 1.0 << 100 << false << saved;
        QTest::newRow("damaged") << QByteArray("{\"speed\":1.5,\"vol") << 1.0 << 100 << false
                                 << aside;
        QTest::newRow("out of range")
            << QByteArray("{\"speed\":9,\"volume\":-4}") << 2.0 << 0 << false << saved;
        QTest::newRow("wrong types")
            << QByteArray("{\"speed\":\"fast\",\"volume\":[1],\"muted\":1}") << 1.0 << 100 << false
            << saved;
        QTest::newRow("too large")
            << QByteArray("{\"speed\":1.5}") + QByteArray(5000, ' ') << 1.0 << 100 << false << left;
    }
    void soundChoice()
    {
        QFETCH(QByteArray, text);
        QFETCH(double, speed);
        QFETCH(int, volume);
        QFETCH(bool, muted);
        QFETCH(QString, then);
        QTemporaryDir dir;
        const SoundStore store(dir.filePath(u"state"_qs));
        if (!text.isEmpty()) {
            QVERIFY(QDir().mkpath(dir.filePath(u"state"_qs)));
            writeFile(store.filePath(), text);
        }
        QCOMPARE(store.load(), (SoundChoice{speed, volume, muted}));
        if (then == u"left alone") {
            // Still refused once the file could be read again: the choice it held was not seen.
            QVERIFY(!store.save({1.25, 60, false}));
            writeFile(store.filePath(), "{\"speed\":1.5}");
            QVERIFY(!store.save({1.25, 60, false}));
            QCOMPARE(contents(store.filePath()), QByteArray("{\"speed\":1.5}"));
            return;
        }
        QVERIFY(store.save({1.25, 60, false}));
        QCOMPARE(store.load(), (SoundChoice{1.25, 60, false}));
        QCOMPARE(contents(store.filePath() + u".bad"_qs),
                 then == u"moved aside" ? text : QByteArray("absent"));
    }
};

QTEST_GUILESS_MAIN(TestPositionStore)
#include "tst_position_store.moc"

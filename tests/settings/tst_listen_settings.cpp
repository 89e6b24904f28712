/*
 * Checks how the listening settings are read from an INI file and written back to it. Reading is
 * tested on text in memory, row by row, while saving works on a real file in a temporary folder
 * and compares its bytes. SaveListenSettings takes the new and the previous settings and writes
 * the keys in which they differ, so each step here passes on the result of the one before. The
 * save functions return an empty optional on success and a value on failure.
 */
#include "settings/listen_settings.h"
#include "settings/settings.h"

#include "platform/ini_file.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;

namespace {

// A file that cannot be opened gives the same empty result as an empty one.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the whole content. A failure aborts the run, since the checks after it would mean
// nothing.
void write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write the settings file");
}

} // namespace

// The [Listen] section: read with its ranges, written only where the user changed a key.
class TestListenSettings : public QObject
{
    Q_OBJECT
private slots:
    void read_data()
    {
        QTest::addColumn<QByteArray>("section");
        QTest::addColumn<int>("watch");
        QTest::addColumn<bool>("autoDownload");
        QTest::addColumn<int>("skip");
        QTest::newRow("missing") << QByteArray() << 0 << false << 0;
        QTest::newRow("in range") << QByteArray("WatchMinutes=180\nAutoDownload=1\n"
                                                "SkipIntroSeconds=45\n")
                                  << 180 << true << 45;
        // Both limits are inclusive: 1440 and 600 are taken as they stand.
        QTest::newRow("the limits")
            << QByteArray("WatchMinutes=1440\nSkipIntroSeconds=600\n") << 1440 << false << 600;
        // One past the limit gives 0, not the nearest allowed value: 1441 does not become 1440.
        // AutoDownload=2 does not count as on either.
        QTest::newRow("past the limits")
            << QByteArray("WatchMinutes=1441\nAutoDownload=2\nSkipIntroSeconds=601\n") << 0 << false
            << 0;
        QTest::newRow("negative") << QByteArray("WatchMinutes=-30\nSkipIntroSeconds=-1\n") << 0
                                  << false << 0;
        // The whole value must be a number: "30m" is not read as 30.
        QTest::newRow("no numbers")
            << QByteArray("WatchMinutes=30m\nAutoDownload=yes\nSkipIntroSeconds=\n") << 0 << false
            << 0;
        QTest::newRow("letter case")
            << QByteArray("watchminutes=30\nautodownload=1\n") << 30 << true << 0;
    }
    void read()
    {
        QFETCH(QByteArray, section);
        QFETCH(int, watch);
        QFETCH(bool, autoDownload);
        QFETCH(int, skip);
        // [Listen] comes last so that the row's lines fall into it. In the "missing" row the
        // section is there but has no keys.
        const ListenSettings s =
            ReadListenSettings(IniFile(QByteArray("[UI]\nShowTray=1\n[Listen]\n") + section));
        QCOMPARE(s.watchMinutes, watch);
        QCOMPARE(s.autoDownload, autoDownload);
        QCOMPARE(s.skipIntroSeconds, skip);
    }

    // A file without the section never gains it from the end's save; a change writes its own
    // key alone, and every other line stays byte for byte.
    void writtenOnlyWhenChanged()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"morvane.ini"_qs);
        // The line ends are CRLF, and the comment and the other sections are there to show that
        // saving leaves them as they are.
        const QByteArray original = "; kept\r\n[RSS]\r\nURL=http://127.0.0.1:9/rss\r\n"
                                    "[UI]\r\nLastTop=5\r\nLastLeft=7\r\n";
        write(path, original);
        Settings s = DefaultSettings(dir.path() + u'/');
        QCOMPARE(LoadSettings(s, path, dir.path() + u'/'), std::nullopt);
        QCOMPARE(s.listen, ListenSettings());
        // 5 and 7 are the values LastTop and LastLeft already have in the file.
        QCOMPARE(SaveSettings(s, path, 5, 7), std::nullopt);
        QVERIFY(!readAll(path).contains("Listen"));

        // The same settings on both sides leave no key to write. The comparison below, where
        // [Listen] follows directly on these bytes, shows that no section was added here.
        QCOMPARE(SaveListenSettings(s.listen, s.listen, path), std::nullopt);
        const QByteArray saved = readAll(path);
        ListenSettings now = s.listen;
        now.watchMinutes = 30;
        QCOMPARE(SaveListenSettings(now, s.listen, path), std::nullopt);
        QCOMPARE(readAll(path), saved + "[Listen]\r\nWatchMinutes=30\r\n");
        ListenSettings later = now;
        later.autoDownload = true;
        // Only autoDownload differs between the two, so its line joins the existing section and
        // WatchMinutes is not repeated. SkipIntroSeconds never changed and never appears.
        QCOMPARE(SaveListenSettings(later, now, path), std::nullopt);
        QCOMPARE(readAll(path), saved + "[Listen]\r\nWatchMinutes=30\r\nAutoDownload=1\r\n");

        // Read back at the next start, and kept by the end's save.
        Settings next = DefaultSettings(dir.path() + u'/');
        LoadSettings(next, path, dir.path() + u'/');
        QCOMPARE(next.listen, later);
        QCOMPARE(SaveSettings(next, path, 5, 7), std::nullopt);
        QVERIFY(readAll(path).endsWith("[Listen]\r\nWatchMinutes=30\r\nAutoDownload=1\r\n"));
    }

    // A file that could not be read is not replaced.
    void unreadableFileLeftAlone()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"morvane.ini"_qs);
        // One byte more than the largest size IniFile accepts.
        write(path, QByteArray(IniFile::kMaxFileBytes + 1, ';'));
        ListenSettings now;
        now.skipIntroSeconds = 30;
        QVERIFY(SaveListenSettings(now, ListenSettings(), path).has_value());
        // Had the save gone ahead, a short file holding little but the new key would stand here;
        // the unchanged size rules that out.
        QCOMPARE(QFileInfo(path).size(), IniFile::kMaxFileBytes + 1);
    }
};

QTEST_GUILESS_MAIN(TestListenSettings)
#include "tst_listen_settings.moc"

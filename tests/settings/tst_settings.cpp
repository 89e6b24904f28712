/*
 * Checks how the settings record is read from and written to an INI file. Loading lays the file's
 * values over a record of defaults; saving takes the record, the path and the window position as
 * separate arguments and returns nothing on success or a message on failure. Records are compared
 * as lists of "name=value" lines, files byte by byte. Most tests share one file path, so those
 * that use it first write or remove the file. The later tests cover files that are too large,
 * cannot be written or cannot be read.
 */
#include "settings/settings.h"

#include "platform/ini_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

using namespace morvane;

namespace {

const QString kFolder = QStringLiteral("/opt/morvane/");

QString U(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Every field as "name=value", in declaration order, so a row can name the fields it expects
// changed.
QStringList describe(const Settings &s)
{
    const auto b = [](bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); };
    return {U("rssUrl=") + s.rssUrl,
            U("urlFormat=") + s.urlFormat,
            U("showTaskbar=") + b(s.showTaskbar),
            U("showTray=") + b(s.showTray),
            U("saveLastPos=") + b(s.saveLastPos),
            U("lastTop=") + QString::number(s.lastTop),
            U("lastLeft=") + QString::number(s.lastLeft),
            U("savePath=") + s.savePath,
            U("saveLastPath=") + b(s.saveLastPath),
            U("playAfterDown=") + b(s.playAfterDown)};
}

// The defaults with `changes` ("field=value") applied.
QStringList defaultsWith(const QStringList &changes)
{
    QStringList out = describe(DefaultSettings(kFolder));
    for (const QString &change : changes) {
        // The "=" stays in the prefix so that a whole field name has to match: "lastTop=32"
        // replaces the line beginning "lastTop=". A name that matches no line changes nothing.
        const QString field = change.section(u'=', 0, 0) + u'=';
        for (QString &line : out)
            if (line.startsWith(field))
                line = change;
    }
    return out;
}

// Gives an empty array for a file that cannot be opened as well as for an empty one.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    // Opening with WriteOnly cuts an existing file to nothing, so no bytes of an earlier test
    // remain behind shorter contents.
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

Settings loaded(const QString &path)
{
    // LoadSettings changes a record that must already hold values, so the defaults go in first.
    // Its notice is dropped here; sizeLimit calls it directly to see that.
    Settings s = DefaultSettings(kFolder);
    LoadSettings(s, path, kFolder);
    return s;
}

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT
private slots:
    void firstStartWritesAllTenKeys();
    void reads_data();
    void reads();
    void saveKeepsForeignLinesAndFillsIn();
    void emptyUrlStaysEmpty();
    void unchangedValuesKeepTheirBytes();
    void sizeLimit_data();
    void sizeLimit();
    void positionIsWrittenWhateverSaveLastPos();
    void failedSaveReportsAndKeepsTheFile();
    void unreadableFileIsNotReplaced();

private:
    // One folder for the whole class, so the file outlives the test function that wrote it.
    QTemporaryDir dir_;
    QString path() const { return dir_.filePath(QStringLiteral("morvane.ini")); }
};

void TestSettings::firstStartWritesAllTenKeys()
{
    QCOMPARE(SettingsFilePath(QStringLiteral("/opt/morvane/morvane")),
             QStringLiteral("/opt/morvane/morvane.ini"));
    QFile::remove(path());
    const Settings s = loaded(path());
    QCOMPARE(describe(s), describe(DefaultSettings(kFolder)));
    QVERIFY(s.rssUrl.startsWith(u"http://") && s.rssUrl.endsWith(u"/program/rss.php?pgNo=1"));
    QVERIFY(s.urlFormat.startsWith(u"http://") &&
            s.urlFormat.endsWith(u"/ruveda/mp3/2fm/orlo_#Y4##M2##D2#_down.mp3"));

    QCOMPARE(SaveSettings(s, path(), 120, -8), std::nullopt);
    // The complete file is expected, with sections and keys in this order and booleans as 1 and 0.
    // The position comes from the arguments, the negative one with its sign.
    const QByteArray expected = "[RSS]\n"
                                "URL=" +
                                s.rssUrl.toUtf8() +
                                "\n"
                                "Format=" +
                                s.urlFormat.toUtf8() +
                                "\n"
                                "[MP3]\n"
                                "SavePath=/opt/morvane/\n"
                                "SaveLastPath=1\n"
                                "PlayAfterDown=0\n"
                                "[UI]\n"
                                "ShowTaskbar=1\n"
                                "ShowTray=0\n"
                                "SaveLastPos=1\n"
                                "LastTop=120\n"
                                "LastLeft=-8\n";
    QCOMPARE(readAll(path()), expected);
}

void TestSettings::reads_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("changed");

    const auto row = [](const char *name, const char *file, QStringList changed) {
        QTest::newRow(name) << QByteArray(file) << changed;
    };
    row("LastTop abc is -1", "[UI]\nLastTop=abc\n", {});
    row("LastTop 0x20 is 32", "[UI]\nLastTop=0x20\n", {U("lastTop=32")});
    row("LastLeft -5", "[UI]\nLastLeft=-5\n", {U("lastLeft=-5")});
    // This is 2 to the power of 32. Cut to 32 bits it would become 0, so getting the default shows
    // that the value is refused, not wrapped.
    row("LastLeft out of range", "[UI]\nLastLeft=4294967296\n", {});
    row("PlayAfterDown 2 is true", "[MP3]\nPlayAfterDown=2\n", {U("playAfterDown=true")});
    row("PlayAfterDown yes is the default", "[MP3]\nPlayAfterDown=yes\n", {});
    row("ShowTaskbar true is the default", "[UI]\nShowTaskbar=true\n", {});
    row("empty boolean is the default", "[UI]\nSaveLastPos=\n", {});
    // Of two lines with the same key the first one counts: the 0 gives false, and the -1 after it
    // has no effect.
    row("SaveLastPath -1 is true", "[MP3]\nSaveLastPath=0\nSaveLastPath=-1\n",
        {U("saveLastPath=false")});
    row("both taskbar and tray off", "[UI]\nShowTaskbar=0\nShowTray=0\n",
        {U("showTaskbar=false"), U("showTray=false")});
    // Texts differ from booleans here: an empty value is taken as it is, where an empty boolean
    // falls back to the default.
    row("empty URL is empty, not the default", "[RSS]\nURL=\n", {U("rssUrl=")});
    // Section and key names match in any letter case and blanks around "=" are dropped, while the
    // value "#y4#" keeps its case.
    row("texts as they stand", "[rss]\nurl = feed\nFORMAT=#y4#\n[mp3]\nsavepath=/집/음악\n",
        {U("rssUrl=feed"), U("urlFormat=#y4#"), U("savePath=/집/음악")});
    row("keys in the wrong section", "[UI]\nURL=x\nSavePath=y\n[RSS]\nLastTop=3\n", {});
    // Adds a UTF-8 byte order mark and CRLF line ends, neither of which may end up in a name or
    // value. "$10" is hexadecimal and gives 16; "+7" gives 7.
    row("all ten",
        "\xEF\xBB\xBF[RSS]\r\nURL=a\r\nFormat=b\r\n[MP3]\r\nSavePath=c/"
        "\r\nSaveLastPath=0\r\nPlayAfterDown=1\r\n"
        "[UI]\r\nShowTaskbar=0\r\nShowTray=1\r\nSaveLastPos=0\r\nLastTop=$10\r\nLastLeft=+7\r\n",
        {U("rssUrl=a"), U("urlFormat=b"), U("savePath=c/"), U("saveLastPath=false"),
         U("playAfterDown=true"), U("showTaskbar=false"), U("showTray=true"),
         U("saveLastPos=false"), U("lastTop=16"), U("lastLeft=7")});
    row("not an INI file at all", "\x89PNG\r\n\x1A\n\0\0", {});
}

void TestSettings::reads()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, changed);
    QVERIFY(writeAll(path(), file));
    QCOMPARE(describe(loaded(path())), defaultsWith(changed));
}

void TestSettings::saveKeepsForeignLinesAndFillsIn()
{
    const QByteArray before =
        "; 손으로 고침\n[UI]\nlasttop = 40\nVolume=80\n\n[RSS]\nurl=http://127.0.0.1/rss\n";
    QVERIFY(writeAll(path(), before));
    Settings s = loaded(path());
    QCOMPARE(s.lastTop, 40);
    QCOMPARE(SaveSettings(s, path(), 41, 42), std::nullopt);
    // An existing line keeps its own spelling up to the "=", and the blank after it goes with the
    // old value. Missing keys join the end of their section, before the blank line, and the
    // missing section goes to the end of the file.
    const QByteArray expected =
        "; 손으로 고침\n[UI]\nlasttop =41\nVolume=80\nShowTaskbar=1\nShowTray=0\nSaveLastPos=1\n"
        "LastLeft=42\n\n[RSS]\nurl=http://127.0.0.1/rss\nFormat=" +
        s.urlFormat.toUtf8() + "\n[MP3]\nSavePath=/opt/morvane/\nSaveLastPath=1\nPlayAfterDown=0\n";
    QCOMPARE(readAll(path()), expected);
}

void TestSettings::emptyUrlStaysEmpty()
{
    QVERIFY(writeAll(path(), "[RSS]\nURL=\n"));
    const Settings s = loaded(path());
    QCOMPARE(s.rssUrl, QString());
    QCOMPARE(SaveSettings(s, path(), 0, 0), std::nullopt);
    QVERIFY(readAll(path()).startsWith("[RSS]\nURL=\nFormat="));
    // Read a second time, because a save that left the empty value out would bring the default
    // address back.
    QCOMPARE(loaded(path()).rssUrl, QString());
}

// A folder named in another encoding is no UTF-8; the program cannot show it, but must not lose it.
void TestSettings::unchangedValuesKeepTheirBytes()
{
    // The byte E9 forms no valid UTF-8 here, so decoding puts a replacement character in its
    // place. Writing the decoded text back would destroy the name, hence an unchanged value must
    // keep its original bytes, including the blanks around the address.
    const QByteArray rss = "[RSS]\nURL = http://127.0.0.1/rss \nFormat=http://h/caf\xE9_#Y4#.mp3\n";
    const QByteArray mp3 = "[MP3]\nSavePath=/home/caf\xE9/\nSaveLastPath=1\nPlayAfterDown=0\n";
    const QByteArray ui = "[UI]\nShowTaskbar=1\nShowTray=0\nSaveLastPos=1\n";
    QVERIFY(writeAll(path(), rss + mp3 + ui + "LastTop=1\nLastLeft=2\n"));
    Settings s = loaded(path());
    QCOMPARE(SaveSettings(s, path(), 10, 20), std::nullopt);
    QCOMPARE(readAll(path()), rss + mp3 + ui + "LastTop=10\nLastLeft=20\n");

    // A value the user changed is written as it now is.
    s.savePath = U("/srv/방송/");
    QCOMPARE(SaveSettings(s, path(), 10, 20), std::nullopt);
    QVERIFY(readAll(path()).contains("\nSavePath=/srv/방송/\n"));
    // Changing one value must not cause its neighbours to be encoded anew.
    QVERIFY(readAll(path()).contains("Format=http://h/caf\xE9_#Y4#.mp3\n"));
}

void TestSettings::sizeLimit_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("read");
    QTest::newRow("at the limit") << IniFile::kMaxFileBytes << true;
    QTest::newRow("one byte past") << IniFile::kMaxFileBytes + 1 << false;
}

void TestSettings::sizeLimit()
{
    QFETCH(qint64, size);
    QFETCH(bool, read);
    QByteArray bytes = "[UI]\nShowTray=1\n";
    // The padding forms one long comment line, so the file reaches the exact size while ShowTray=1
    // stays readable. The text before it has 16 bytes, leaving size - 16 semicolons.
    bytes += QByteArray(size - bytes.size(), ';');
    QVERIFY(writeAll(path(), bytes));

    Settings s = DefaultSettings(kFolder);
    const std::optional<QString> notice = LoadSettings(s, path(), kFolder);
    // After a refused load the save has to fail too; otherwise the large file would be replaced by
    // one holding little more than the defaults.
    const std::optional<QString> saved = SaveSettings(s, path(), 1, 2);
    // ShowTray is off by default, so true can only have come from the file.
    QCOMPARE(s.showTray, read);
    if (read) {
        QCOMPARE(notice, std::nullopt);
        QCOMPARE(saved, std::nullopt);
        return;
    }
    QVERIFY(notice && saved);
    QVERIFY2(notice->contains(path()) && notice->contains(U("기본 설정")), qPrintable(*notice));
    QVERIFY2(saved->startsWith(path() + U(": ")), qPrintable(*saved));
    QCOMPARE(readAll(path()), bytes);
}

void TestSettings::positionIsWrittenWhateverSaveLastPos()
{
    QFile::remove(path());
    Settings s = DefaultSettings(kFolder);
    s.saveLastPos = false;
    s.lastTop = 7; // the record's position is never what gets written
    s.lastLeft = 8;
    QCOMPARE(SaveSettings(s, path(), 300, 400), std::nullopt);
    const Settings back = loaded(path());
    QCOMPARE(back.saveLastPos, false);
    QCOMPARE(back.lastTop, 300);
    QCOMPARE(back.lastLeft, 400);
}

void TestSettings::failedSaveReportsAndKeepsTheFile()
{
    const QString plain = dir_.filePath(QStringLiteral("plain"));
    QVERIFY(writeAll(plain, "not a folder"));
    // The path leads through a plain file, so it cannot be opened whatever rights the user has.
    const QString inside = plain + QStringLiteral("/morvane.ini");
    const std::optional<QString> error = SaveSettings(DefaultSettings(kFolder), inside, 1, 2);
    QVERIFY(error);
    // The message is the path, a colon and a blank, then a reason. The size check makes sure that
    // the reason is not empty.
    QVERIFY2(error->startsWith(inside + QStringLiteral(": ")) && error->size() > inside.size() + 2,
             qPrintable(*error));
    QCOMPARE(readAll(plain), QByteArray("not a folder"));
}

// A file that is there but cannot be read must not be replaced by the ten keys alone.
void TestSettings::unreadableFileIsNotReplaced()
{
    QTemporaryDir open;
    // QTemporaryDir makes its folder for the owner alone. Opening it to everyone lets the ordinary
    // user below enter and write there, so what stands in the way is the file itself.
    QVERIFY(QFile::setPermissions(open.path(), QFileDevice::Permissions(0x7777)));
    const QString file = open.filePath(QStringLiteral("morvane.ini"));
    const QByteArray before = "; keep\n[UI]\nLastTop=5\n";
    QVERIFY(writeAll(file, before));
    QVERIFY(QFile::setPermissions(file, QFileDevice::Permissions()));

    // Root reads everything; act as an ordinary user for the two calls.
    const bool root = ::geteuid() == 0;
    // The second half runs only for root. Just the effective user changes, which is what allows
    // the way back to 0 afterwards.
    if (root && ::seteuid(65534) != 0)
        QSKIP("cannot drop privileges");
    const Settings s = loaded(file);
    const std::optional<QString> error = SaveSettings(s, file, 1, 2);
    // The results are checked after this point because a failing check returns at once, and the
    // process would then go on as the ordinary user.
    if (root)
        QVERIFY(::seteuid(0) == 0);

    QCOMPARE(describe(s), describe(DefaultSettings(kFolder)));
    QVERIFY(error);
    QVERIFY2(error->startsWith(file + QStringLiteral(": ")), qPrintable(*error));
    // Without read permission restored, readAll would give an empty array and the comparison would
    // fail for an intact file.
    QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QCOMPARE(readAll(file), before);
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"

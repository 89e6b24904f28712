/*
 * Checks that an INI document survives parsing, editing and saving. Bytes that an edit does not
 * touch come back unchanged in UTF-8, UTF-16LE or CP949, except when CP949 cannot hold a new
 * value. The in-memory tests build an IniFile from bytes and compare toBytes() or a read with
 * expected values. The disk tests use a temporary folder of their own and go through save(),
 * load() or tryLoad(), with a full filesystem, a killed writer and a folder in place of the file
 * among the cases. Many rows depend on the fixture's text and line numbers, so fixture and rows
 * must change together.
 */
#include "platform/ini_file.h"

#include "tests/platform/cp949_encode.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <cstring>
#include <sys/mount.h>

using namespace morvane;

namespace {

QString U(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// A file that cannot be opened and an empty one both give an empty array, so a caller can tell
// them apart only by expecting content.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// True only when the file opens and write() accepts the full count. The file is closed on return,
// so a caller can read it back at once.
bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray fixture()
{
    const QByteArray bytes = readAll(QStringLiteral(INI_FIXTURE));
    // Round-trip rows built from an empty fixture would pass without testing anything, so the run
    // aborts here.
    if (bytes.isEmpty())
        qFatal("INI fixture missing");
    return bytes;
}

// Lines with their terminators, so that a changed ending shows as a changed line.
QList<QByteArray> linesOf(const QByteArray &bytes)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // Only LF ends a line: CR LF stays whole at the end of its line, and a lone CR stays
        // inside one. "a\r\nb" gives "a\r\n" and "b".
        if (bytes[i] == '\n') {
            lines << bytes.mid(start, i + 1 - start);
            start = i + 1;
        }
    }
    // After a final LF, start equals the size and no empty line is added.
    if (start < bytes.size())
        lines << bytes.mid(start);
    return lines;
}

// `text` as a file of the other platform's: the UTF-16LE byte-order mark, then UTF-16LE.
QByteArray utf16(const QString &text)
{
    QByteArray out("\xFF\xFE");
    for (const QChar c : text) {
        // Low byte first: 가 is U+AC00 and becomes 00 AC. A character outside the BMP passes
        // through as its two surrogates in order.
        out += static_cast<char>(c.unicode() & 0xFF);
        out += static_cast<char>(c.unicode() >> 8);
    }
    return out;
}

QStringList filesIn(const QString &dir)
{
    // Hidden files are listed so that a temporary file left by a save shows even if its name
    // starts with a dot. The default order is by name, which lets callers compare with a fixed
    // list.
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

// QTest calls the private slots in order of declaration and repeats a slot for each row that its
// namesake ending in _data supplies. The slots share no members, so each must build its own
// documents and folders.
class TestIniFile : public QObject
{
    Q_OBJECT
private slots:
    void roundTripKeepsEveryByte_data();
    void roundTripKeepsEveryByte();
    void reads_data();
    void reads();
    void missingFileReadsDefaults();
    void writeChangesExactlyOneLine_data();
    void writeChangesExactlyOneLine();
    void writeAddsWhatIsMissing_data();
    void writeAddsWhatIsMissing();
    void utf16FileStaysUtf16();
    void ansiFileStaysAnsi_data();
    void ansiFileStaysAnsi();
    void saveCreatesAndReplaces();
    void saveIntoFolderThatIsAFile();
    void saveOnFullFilesystem_data();
    void saveOnFullFilesystem();
    void killDuringSaveLeavesOldOrNew();
    void unreadableFileIsReportedNotEmpty();
};

void TestIniFile::roundTripKeepsEveryByte_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray crlf = fixture();
    QByteArray lf = crlf;
    lf.replace("\r\n", "\n");
    QTest::newRow("crlf fixture") << crlf;
    QTest::newRow("lf") << lf;
    QTest::newRow("bom") << QByteArray("\xEF\xBB\xBF") + crlf;
    QTest::newRow("no final newline") << lf.chopped(1);
    QTest::newRow("lone cr endings") << QByteArray("[a]\rk=1\r\r");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("utf-16le") << utf16(QString::fromUtf8(crlf));
    QTest::newRow("cp949") << test::ToCp949(QString::fromUtf8(crlf));
    // A lone surrogate and a last byte without its pair: still every byte back.
    QTest::newRow("utf-16le, odd length, lone surrogate")
        << QByteArray("\xFF\xFE[\0a\0]\0\r\0\n\0\x00\xD8k\0=\0\x3D\xD8\x00\xDE\r\0\n\0x", 27);
}

void TestIniFile::roundTripKeepsEveryByte()
{
    QFETCH(QByteArray, bytes);
    // Nothing is written between parsing and output, so this also covers text that no read
    // returns, such as comments.
    QCOMPARE(IniFile(bytes).toBytes(), bytes);
}

void TestIniFile::reads_data()
{
    QTest::addColumn<QByteArray>("prefix");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    const QString dflt = U("<default>");
    // The lookups run with and without a UTF-8 byte-order mark, which must not change a result.
    // For the empty string *bom is NUL, so the row name gets no suffix.
    for (const char *bom : {"", "\xEF\xBB\xBF"}) {
        const QByteArray prefix(bom);
        const auto row = [&](const char *name, const char *section, const char *key,
                             QString expected) {
            QTest::addRow("%s%s", name, *bom ? " (bom)" : "")
                << prefix << U(section) << U(key) << expected;
        };
        row("blanks around = trimmed", "RSS", "URL",
            U("http://radio.example/program/rss.php?pgNo=1"));
        row("section and key case", "rSs", "FORMAT",
            U("http://podcast.example/ruveda/mp3/2fm/orlo_#Y4##M2##D2#_down.mp3"));
        row("hangul value", "MP3", "SavePath", U("/home/청취자/내려받기/"));
        row("header with blanks", "UI", "LastTop", U("120"));
        row("lower-case key in file", "mp3", "SaveLastPath", U("1"));
        row("unknown key readable", "MP3", "unknown", U("keep me"));
        // The marker is the same string that reads() passes as its default, so returning an empty
        // string for a missing key would fail the row.
        row("missing key", "UI", "ShowTray", dflt);
        row("missing section", "Player", "Volume", dflt);
        row("key of another section", "RSS", "SavePath", dflt);
        row("malformed line is no key", "RSS", "this line is not a key", dflt);
        row("comment is no key", "UI", "; trailing comment", dflt);
    }
}

void TestIniFile::reads()
{
    QFETCH(QByteArray, prefix);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    const IniFile ini(prefix + fixture());
    QCOMPARE(ini.readString(section, key, U("<default>")), expected);
}

void TestIniFile::missingFileReadsDefaults()
{
    QTemporaryDir dir;
    // A missing file loads as an empty document: reads give back the caller's default, and loading
    // does not create the file.
    const IniFile ini = IniFile::load(dir.filePath(QStringLiteral("absent.ini")));
    QCOMPARE(ini.readString(u"RSS", u"URL", U("d")), U("d"));
    QCOMPARE(ini.readInteger(u"UI", u"LastTop", -1), -1);
    QCOMPARE(ini.readBool(u"UI", u"ShowTaskbar", true), true);
    QCOMPARE(ini.toBytes(), QByteArray());
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("absent.ini"))));
}

void TestIniFile::writeChangesExactlyOneLine_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    // Index into the list from linesOf(), counted from zero: 4 in the first row is the fixture's
    // fifth line.
    QTest::addColumn<int>("line");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("keeps the file's spelling and blanks before =")
        << U("RSS") << U("URL") << U("http://127.0.0.1/feed") << 4
        << QByteArray("url =http://127.0.0.1/feed\r\n");
    QTest::newRow("lower-case key")
        << U("MP3") << U("SaveLastPath") << U("0") << 9 << QByteArray("savelastpath=0\r\n");
    QTest::newRow("hangul value") << U("mp3") << U("savepath") << U("/srv/방송/") << 8
                                  << QByteArray("SavePath=/srv/방송/\r\n");
    // An empty value keeps its key: the read-back must give an empty string, not the default for a
    // missing key.
    QTest::newRow("empty value") << U("UI") << U("LastLeft") << QString() << 15
                                 << QByteArray("LastLeft=\r\n");
    // CR and LF each become one space, so the 1 is followed by two spaces and [x] by one. Stored
    // raw, the value would open a section [x] and add a key k to it.
    QTest::newRow("line break in value stays one line")
        << U("UI") << U("LastTop") << U("1\r\n[x]\nk=2") << 14
        << QByteArray("lasttop=1  [x] k=2\r\n");
}

void TestIniFile::writeChangesExactlyOneLine()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(int, line);
    QFETCH(QByteArray, expected);

    const QByteArray before = fixture();
    IniFile ini(before);
    ini.writeString(section, key, value);
    const QList<QByteArray> old = linesOf(before);
    const QList<QByteArray> now = linesOf(ini.toBytes());
    // A different count ends the test here, before now[i] could run past the end of the list.
    QCOMPARE(now.size(), old.size());
    for (qsizetype i = 0; i < old.size(); ++i) {
        if (i == line)
            QCOMPARE(now[i], expected);
        else
            QCOMPARE(now[i], old[i]);
    }
    // A value with a line break was stored with spaces and cannot read back equal, so it is left
    // out. The others go through a fresh parse of the written bytes.
    if (!value.contains(u'\n'))
        QCOMPARE(IniFile(ini.toBytes()).readString(section, key, U("<none>")), value);
}

void TestIniFile::writeAddsWhatIsMissing_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("after");

    // The value is v in each row, set by the test itself, so the rows differ in where the line
    // lands and how it ends.
    const auto row = [](const char *name, const char *before, const char *section, const char *key,
                        const char *after) {
        QTest::newRow(name) << QByteArray(before) << U(section) << U(key) << QByteArray(after);
    };
    row("empty document", "", "UI", "ShowTray", "[UI]\nShowTray=v\n");
    row("new section at the end", "[RSS]\nURL=a\n", "UI", "ShowTray",
        "[RSS]\nURL=a\n[UI]\nShowTray=v\n");
    // The new line follows a=1, not the blank line and comment, which stay directly above [RSS].
    // The name ui finds [UI] and leaves its spelling alone.
    row("new key after the section's last key", "[UI]\na=1\n\n; c\n[RSS]\nURL=a\n", "ui", "b",
        "[UI]\na=1\nb=v\n\n; c\n[RSS]\nURL=a\n");
    row("new key in an empty section", "[UI]\n[RSS]\n", "UI", "k", "[UI]\nk=v\n[RSS]\n");
    row("crlf document gets crlf", "[RSS]\r\nURL=a\r\n", "UI", "k",
        "[RSS]\r\nURL=a\r\n[UI]\r\nk=v\r\n");
    row("unterminated last line gets an ending", "[UI]\na=1", "UI", "b", "[UI]\na=1\nb=v\n");
    row("unterminated last line elsewhere untouched", "[A]\nx=1\n[B]\ny=2", "A", "z",
        "[A]\nx=1\nz=v\n[B]\ny=2");
    // Only the first matching section is searched when writing: [UI] gains a k although the later
    // [ui] has one, which stays old.
    row("first of two same sections", "[UI]\na=1\n[X]\n[ui]\nk=old\n", "UI", "k",
        "[UI]\na=1\nk=v\n[X]\n[ui]\nk=old\n");
    row("key before any section is not it", "k=top\n[UI]\n", "UI", "k", "k=top\n[UI]\nk=v\n");
    row("commented key is not it", "[UI]\n;k=1\n", "UI", "k", "[UI]\nk=v\n;k=1\n");
    row("bom kept", "\xEF\xBB\xBF[UI]\n", "UI", "k", "\xEF\xBB\xBF[UI]\nk=v\n");
    // The input has no line ending to copy, yet it gets CR LF, whereas the empty document above
    // gets LF.
    QTest::newRow("utf-16 document gets utf-16 and crlf")
        << utf16(U("[RSS]")) << U("UI") << U("k") << utf16(U("[RSS]\r\n[UI]\r\nk=v\r\n"));
    // UTF-16 without its mark, read as bytes: its CR and LF are each followed by a NUL.
    QTest::newRow("no line ending from a line with NULs")
        << QByteArray("[\0U\0I\0]\0\r\0\n\0", 12) << U("X") << U("k")
        << QByteArray("[\0U\0I\0]\0\r\0\n\0\n[X]\nk=v\n", 21);
}

void TestIniFile::writeAddsWhatIsMissing()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QByteArray, after);
    IniFile ini(before);
    ini.writeString(section, key, U("v"));
    QCOMPARE(ini.toBytes(), after);
}

// A settings file of the other platform's is read and edited as text, and written back as it came.
void TestIniFile::utf16FileStaysUtf16()
{
    const QString text = QString::fromUtf8(fixture());
    IniFile ini(utf16(text));
    QCOMPARE(ini.readString(u"MP3", u"SavePath", QString()), U("/home/청취자/내려받기/"));
    QCOMPARE(ini.readInteger(u"UI", u"LastTop", -1), 120);
    ini.writeString(u"mp3", u"savepath", U("/srv/방송/"));
    ini.writeInteger(u"UI", u"ShowTray", 1);
    // The expected text is edited as a string and encoded once at the end, so the bytes outside
    // the two edits must match as well. ShowTray is expected after LastLeft, the last key of its
    // section.
    QString expected = text;
    expected.replace(U("SavePath=/home/청취자/내려받기/"), U("SavePath=/srv/방송/"));
    expected.replace(U("LastLeft=-5\r\n"), U("LastLeft=-5\r\nShowTray=1\r\n"));
    QCOMPARE(ini.toBytes(), utf16(expected));
}

// A settings file in the ANSI code page of Korean Windows, beside UTF-8 ones: read through it
// and written back in it; a value it cannot hold turns the file to UTF-8 rather than lose it.
void TestIniFile::ansiFileStaysAnsi_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("staysAnsi");
    QTest::newRow("Korean and a drive letter") << U("D:\\내 음악\\오를로\\") << true;
    QTest::newRow("a character code page 949 lacks") << U("D:\\Ŵ 🎧\\") << false;
}

void TestIniFile::ansiFileStaysAnsi()
{
    QFETCH(QString, value);
    QFETCH(bool, staysAnsi);
    const QString text = QString::fromUtf8(fixture());
    IniFile ini(test::ToCp949(text));
    QCOMPARE(ini.readString(u"MP3", u"SavePath", QString()), U("/home/청취자/내려받기/"));
    ini.writeString(u"MP3", u"SavePath", value);
    QString expected = text;
    expected.replace(U("SavePath=/home/청취자/내려받기/"), U("SavePath=") + value);
    const QByteArray written = ini.toBytes();
    // When the value does not fit, the whole document is recoded, not just the changed line, and a
    // byte-order mark is put in front.
    QCOMPARE(written,
             staysAnsi ? test::ToCp949(expected) : QByteArray("\xEF\xBB\xBF") + expected.toUtf8());
    QCOMPARE(IniFile(written).readString(u"mp3", u"savepath", QString()), value);
}

void TestIniFile::saveCreatesAndReplaces()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("morvane.ini"));
    IniFile ini;
    ini.writeInteger(u"UI", u"LastTop", -1);
    ini.writeBool(u"UI", u"ShowTray", true);
    QCOMPARE(ini.save(path), std::nullopt);
    // A document started from nothing uses LF, and true is stored as 1.
    QCOMPARE(readAll(path), QByteArray("[UI]\nLastTop=-1\nShowTray=1\n"));

    IniFile again = IniFile::load(path);
    again.writeInteger(u"ui", u"lasttop", 300);
    QCOMPARE(again.save(path), std::nullopt);
    QCOMPARE(readAll(path), QByteArray("[UI]\nLastTop=300\nShowTray=1\n"));
    QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("morvane.ini")});
}

void TestIniFile::saveIntoFolderThatIsAFile()
{
    QTemporaryDir dir;
    const QString notAFolder = dir.filePath(QStringLiteral("plain"));
    QVERIFY(writeAll(notAFolder, "I am a file\n"));
    const QString path = notAFolder + QStringLiteral("/morvane.ini");

    IniFile ini;
    ini.writeString(u"RSS", u"URL", U("x"));
    const std::optional<QString> error = ini.save(path);
    QVERIFY(error);
    // The message is the path, a colon and a space, then a reason. The size check below rejects
    // one that stops before the reason.
    QVERIFY2(error->startsWith(path + QStringLiteral(": ")), qPrintable(*error));
    QVERIFY2(error->size() > path.size() + 2, qPrintable(*error));
    QCOMPARE(readAll(notAFolder), QByteArray("I am a file\n"));
}

void TestIniFile::saveOnFullFilesystem_data()
{
    QTest::addColumn<int>("valueSize");
    // A small file fits in the write buffer, so its failure could surface only at commit.
    QTest::newRow("small, inside one buffer") << 300;
    QTest::newRow("past the buffer") << 20000;
}

void TestIniFile::saveOnFullFilesystem()
{
    QFETCH(int, valueSize);
    QTemporaryDir dir;
    const QString mountPoint = dir.filePath(QStringLiteral("small"));
    QVERIFY(QDir().mkdir(mountPoint));
    const QByteArray mp = QFile::encodeName(mountPoint);
    // Mounting needs privileges that an ordinary run lacks, so a refusal skips the test instead of
    // failing it.
    if (::mount("tmpfs", mp.constData(), "tmpfs", 0, "size=64k,mode=0755") != 0)
        QSKIP(qPrintable(
            QStringLiteral("cannot mount a small tmpfs: %1").arg(U(std::strerror(errno)))));
    // Declared after dir and so destroyed before it: the mount is detached before QTemporaryDir
    // removes the folder. MNT_DETACH succeeds even while the mount is busy.
    const auto unmount = qScopeGuard([&] { ::umount2(mp.constData(), MNT_DETACH); });

    const QString path = mountPoint + QStringLiteral("/morvane.ini");
    const QByteArray old("; mine\n[UI]\nLastTop=5\n");
    // The old file has to be written while there is room, because the filler takes what is left.
    QVERIFY(writeAll(path, old));
    // Fill every free block.
    {
        QFile filler(mountPoint + QStringLiteral("/filler"));
        // Without a buffer, a write that finds no room returns a short count or -1 at once, which
        // ends the loop. The filler remains after this block and keeps the space taken.
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size()) {
        }
    }

    IniFile ini = IniFile::load(path);
    ini.writeString(u"RSS", u"Format", QString(valueSize, u'y'));
    const std::optional<QString> error = ini.save(path);
    QVERIFY(error);
    QVERIFY2(error->startsWith(path + QStringLiteral(": ")), qPrintable(*error));
    // The reason must be the system's text for a full disk, whichever step of the save ran into
    // it.
    QVERIFY2(error->contains(U(std::strerror(ENOSPC))), qPrintable(*error));
    QCOMPARE(readAll(path), old);
    QCOMPARE(filesIn(mountPoint),
             (QStringList{QStringLiteral("filler"), QStringLiteral("morvane.ini")}));
}

// A process killed at any moment of a save leaves the file as it was before or after, whole.
void TestIniFile::killDuringSaveLeavesOldOrNew()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("morvane.ini"));
    // The documents the helper writes in turn.
    IniFile a, b;
    // Different letters and lengths keep a cut or mixed file from matching either document. The
    // sizes are 400014 and 300014 bytes: the value plus 6 for the header line, 7 for the key and
    // its =, and 1 for the last LF.
    a.writeString(u"RSS", u"Format", QString(400000, u'a'));
    b.writeString(u"RSS", u"Format", QString(300000, u'b'));
    const QByteArray bytesA = a.toBytes(), bytesB = b.toBytes();
    // A whole file is in place first, so a kill before the helper has finished a save still finds
    // a valid one.
    QCOMPARE(a.save(path), std::nullopt);

    for (int round = 0; round < 6; ++round) {
        QProcess saver;
        saver.start(QStringLiteral(INI_SAVE_LOOP), {path});
        QVERIFY(saver.waitForReadyRead(5000));
        // The delay grows from 300 to 8800 microseconds in steps of 1700, so the kills fall at
        // different moments. Waiting for output first keeps it from being spent on process start.
        QThread::usleep(static_cast<unsigned long>(300 + round * 1700));
        saver.kill();
        QVERIFY(saver.waitForFinished(5000));
        // CrashExit shows that the helper was killed and did not end by itself. It has to be gone
        // before the file is read, so that nothing is still writing.
        QCOMPARE(saver.exitStatus(), QProcess::CrashExit);
        const QByteArray now = readAll(path);
        QVERIFY2(now == bytesA || now == bytesB,
                 qPrintable(QStringLiteral("round %1: %2 bytes").arg(round).arg(now.size())));
    }
}

void TestIniFile::unreadableFileIsReportedNotEmpty()
{
    QTemporaryDir dir;
    // A folder where the file should be: it exists, but cannot be read as one.
    const QString path = dir.filePath(QStringLiteral("morvane.ini"));
    QVERIFY(QDir().mkdir(path));
    QString error;
    // An unreadable file must give no document: an empty one, once edited and saved, could replace
    // settings that are really there.
    QVERIFY(!IniFile::tryLoad(path, error));
    QVERIFY2(error.startsWith(path + QStringLiteral(": ")), qPrintable(error));

    QString none;
    const std::optional<IniFile> missing =
        IniFile::tryLoad(dir.filePath(QStringLiteral("absent.ini")), none);
    // A missing file is not an error, so it gives an empty document and leaves the error string
    // empty.
    QVERIFY(missing);
    QCOMPARE(missing->toBytes(), QByteArray());
    QVERIFY(none.isEmpty());
}

// Runs the slots under a QCoreApplication, so no display is needed. The .moc include has to follow
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_ini_file.moc"

/*
 * Checks the path helpers against a table of paths, and checks that ExeName() leads to the running
 * program. Each row holds one path with its three expected results, and names() compares them all.
 * Together the rows fix that the folder ends with the last slash and that an extension starts at
 * the last dot after it.
 */
#include "platform/file_names.h"

#include <QFileInfo>
#include <QTest>

using namespace morvane;

class TestFileNames : public QObject
{
    Q_OBJECT
private slots:
    void names_data();
    void names();
    void exeNameIsThisProgram();
};

void TestFileNames::names_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("withIni");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");

    const auto row = [](const char *tag, const char *path, const char *withIni, const char *folder,
                        const char *name) {
        QTest::newRow(tag) << QString::fromUtf8(path) << QString::fromUtf8(withIni)
                           << QString::fromUtf8(folder) << QString::fromUtf8(name);
    };
    row("no extension", "/opt/morvane/morvane", "/opt/morvane/morvane.ini", "/opt/morvane/",
        "morvane");
    row("extension replaced", "/opt/morvane/morvane.bin", "/opt/morvane/morvane.ini",
        "/opt/morvane/", "morvane.bin");
    row("last extension only", "/a/b.tar.gz", "/a/b.tar.ini", "/a/", "b.tar.gz");
    row("dot in folder only", "/opt/m.d/morvane", "/opt/m.d/morvane.ini", "/opt/m.d/", "morvane");
    // A leading dot starts the name, not an extension, so .ini is added and nothing is replaced.
    row("hidden file", "/home/u/.morvane", "/home/u/.morvane.ini", "/home/u/", ".morvane");
    row("bare name", "morvane", "morvane.ini", "", "morvane");
    // With no name after the slash, the new extension stands alone as .ini in that folder.
    row("folder", "/srv/다운로드/", "/srv/다운로드/.ini", "/srv/다운로드/", "");
    row("hangul file", "/srv/오를로_20090421.mp3", "/srv/오를로_20090421.ini", "/srv/",
        "오를로_20090421.mp3");
}

void TestFileNames::names()
{
    QFETCH(QString, path);
    QFETCH(QString, withIni);
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QCOMPARE(ChangeFileExt(path, QStringLiteral(".ini")), withIni);
    QCOMPARE(ExtractFilePath(path), folder);
    QCOMPARE(ExtractFileName(path), name);
}

void TestFileNames::exeNameIsThisProgram()
{
    // Both sides are resolved through symbolic links, because /proc/self/exe is itself a link.
    QCOMPARE(QFileInfo(ExeName()).canonicalFilePath(),
             QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath());
}

QTEST_GUILESS_MAIN(TestFileNames)
#include "tst_file_names.moc"

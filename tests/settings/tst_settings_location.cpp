/*
 * Checks where a copy of the program keeps its settings file and downloads. A data table drives
 * LocateSettings through combinations of installed or portable and file present or absent,
 * comparing both returned paths. The other two tests cover a first save into a folder that does
 * not exist yet, and how an executable's path decides whether the copy counts as installed. The
 * tests that touch files each build their own temporary folder, so they can run in any order.
 */
#include "settings/settings.h"
#include "settings/settings_location.h"
#include "tests/support/test_files.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;

// Which file and download folder a copy uses, over a real folder for the executable. A folder
// that cannot be written is tried through the real binary as an unprivileged user (the
// command-line test), since root writes anywhere.
class TestSettingsLocation : public QObject
{
    Q_OBJECT
private slots:
    void locate_data();
    void locate();
    void firstSaveCreatesTheConfigFolder();
    void installedCopyIsTheOneInTheInstallBinFolder();
};

void TestSettingsLocation::locate_data()
{
    QTest::addColumn<bool>("installed");
    QTest::addColumn<bool>("fileBeside");
    QTest::addColumn<bool>("expectBeside");

    // Only an installed copy without a file beside it uses the user's folders; a file beside the
    // executable wins even when installed is true.
    QTest::newRow("portable, first start") << false << false << true;
    QTest::newRow("portable, file there") << false << true << true;
    QTest::newRow("installed, first start") << true << false << false;
    QTest::newRow("installed, file there") << true << true << true;
}

void TestSettingsLocation::locate()
{
    QFETCH(bool, installed);
    QFETCH(bool, fileBeside);
    QFETCH(bool, expectBeside);

    QTemporaryDir dir;
    const QString exe = dir.filePath(QStringLiteral("bin/morvane"));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("bin"))));
    // The file has to exist before LocateSettings runs, since its presence is the condition under
    // test.
    if (fileBeside)
        test::writeFile(dir.filePath(QStringLiteral("bin/morvane.ini")), "[UI]\n");
    const UserFolders user{dir.filePath(QStringLiteral("config/morvane")),
                           dir.filePath(QStringLiteral("Downloads"))};

    const SettingsLocation where = LocateSettings(exe, installed, user);
    if (expectBeside) {
        QCOMPARE(where.iniPath, dir.filePath(QStringLiteral("bin/morvane.ini")));
        // Save paths are expected with a closing slash, although the user folder goes in without
        // one: "Downloads" comes back as "Downloads/".
        QCOMPARE(where.defaultSavePath, dir.filePath(QStringLiteral("bin/")));
    } else {
        QCOMPARE(where.iniPath, dir.filePath(QStringLiteral("config/morvane/morvane.ini")));
        QCOMPARE(where.defaultSavePath, dir.filePath(QStringLiteral("Downloads/")));
    }
    // Locating writes nothing: the configuration folder appears at the first save only.
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("config"))));
}

void TestSettingsLocation::firstSaveCreatesTheConfigFolder()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("config/morvane/morvane.ini"));
    // Neither config nor config/morvane exists here, so the save must create both levels; nullopt
    // means it reported no error.
    QCOMPARE(SaveSettings(DefaultSettings(QStringLiteral("/d/")), ini, 10, 20), std::nullopt);
    const QByteArray text = test::contents(ini);
    QVERIFY2(text.contains("LastTop=10") && text.contains("SavePath=/d/"), text.constData());
}

void TestSettingsLocation::installedCopyIsTheOneInTheInstallBinFolder()
{
#ifdef MORVANE_PACKAGE_BUILD
    // QSKIP leaves the function, so the checks below run only in other builds.
    QSKIP("a package build counts every copy as installed");
#endif
    QVERIFY(IsInstalledCopy(QStringLiteral(MORVANE_INSTALL_BINDIR "/morvane")));
    // The same folder spelled through "..", which a plain text comparison of paths would miss.
    QVERIFY(IsInstalledCopy(QStringLiteral(MORVANE_INSTALL_BINDIR "/../bin/morvane")));
    QVERIFY(!IsInstalledCopy(QStringLiteral(MORVANE_BUILD_DIR "/app/morvane")));
}

QTEST_GUILESS_MAIN(TestSettingsLocation)
#include "tst_settings_location.moc"

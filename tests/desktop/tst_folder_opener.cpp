#include "desktop/folder_opener.h"
#include "tests/support/private_bus.h"

#include <QDBusConnection>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using namespace morvane;
using morvane::test::PrivateBus;

// A file manager on the bus that shows what it is asked to, or refuses.
class FakeFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;

public slots:
    void ShowFolders(const QStringList &uris, const QString &) { shown << uris; }
};

class TestFolderOpener : public QObject
{
    Q_OBJECT
private:
    PrivateBus bus;
    QTemporaryDir dir;

    // An opener program that notes its argument and ends with `code`.
    QString opener(int code)
    {
        const QString path = dir.filePath(QStringLiteral("opener%1").arg(code));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return {};
        f.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" >>'%1'\nexit %2\n")
                    .arg(dir.filePath(QStringLiteral("asked")))
                    .arg(code)
                    .toUtf8());
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    QByteArray asked() const
    {
        QFile f(dir.filePath(QStringLiteral("asked")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(bus.start(), "dbus-daemon (scripts/install-deps.sh)");
        QVERIFY(dir.isValid());
    }
    void init() { QFile::remove(dir.filePath(QStringLiteral("asked"))); }

    // Without a file manager on the bus the opener program runs; only its failure is told.
    void openerProgram_data()
    {
        QTest::addColumn<QString>("program"); // "0", "3": an opener ending so; else a path
        QTest::addColumn<QString>("reason");  // what the failure says, in part; empty: none
        QTest::newRow("opened") << u"0"_qs << QString();
        QTest::newRow("no file manager") << u"3"_qs << u"종료 코드 3"_qs;
        QTest::newRow("no opener program")
            << u"/nonexistent/xdg-open"_qs << u"(/nonexistent/xdg-open)을 실행하지 못했습니다"_qs;
    }
    void openerProgram()
    {
        QFETCH(QString, program);
        QFETCH(QString, reason);
        bool ok = false;
        const int code = program.toInt(&ok);
        FolderOpener o(ok ? opener(code) : program);
        std::optional<QString> failure;
        o.open(u"/music/새 폴더/"_qs, [&](const QString &r) { failure = r; });
        if (reason.isEmpty()) {
            QTRY_COMPARE(asked(), QByteArray("file:///music/%EC%83%88%20%ED%8F%B4%EB%8D%94/"));
            QTest::qWait(200);
            QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
        } else {
            QTRY_VERIFY(failure);
            QVERIFY2(failure->contains(reason), qPrintable(*failure));
        }
    }

    // A file manager on the bus is asked first; the opener program is not run then.
    void fileManagerOnTheBus()
    {
        FakeFileManager manager;
        QDBusConnection managerBus = bus.connection(u"manager"_qs);
        QVERIFY(managerBus.registerObject(u"/org/freedesktop/FileManager1"_qs, &manager,
                                          QDBusConnection::ExportAllSlots));
        QVERIFY(managerBus.registerService(u"org.freedesktop.FileManager1"_qs));
        FolderOpener o(opener(0));
        bool failed = false;
        o.open(u"/music/a/"_qs, [&](const QString &) { failed = true; });
        QTRY_COMPARE(manager.shown, QStringList{u"file:///music/a/"_qs});
        QTest::qWait(200);
        QVERIFY(asked().isEmpty());
        QVERIFY(!failed);
        QVERIFY(managerBus.unregisterService(u"org.freedesktop.FileManager1"_qs));
    }
};

QTEST_GUILESS_MAIN(TestFolderOpener)
#include "tst_folder_opener.moc"

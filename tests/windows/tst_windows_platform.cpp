// The Windows twins of the platform pieces, on a real file system and MCI (under Wine in CI).
#include "app/single_instance.h"
#include "download/part_record.h"
#include "download/temp_target.h"
#include "platform/error.h"
#include "platform/media/mci_player.h"
#include "platform/read_small_file.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <thread>

using namespace morvane;

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

class TestWindowsPlatform : public QObject
{
    Q_OBJECT
    QTemporaryDir tmp_;
    QString folder_; // Korean, a blank, a drive letter: what SavePath holds on Korean Windows

private slots:
    void initTestCase()
    {
        QVERIFY(tmp_.isValid());
        folder_ = tmp_.path() + QStringLiteral("/오를로 다운로드");
        QVERIFY(QDir().mkpath(folder_));
        QVERIFY(folder_.size() > 2 && folder_.at(1) == u':');
    }

    // The finished transfer replaces the old file in one step; a kept .part goes on at its end.
    void tempTargetCommitsOverOldFile()
    {
        const QString target = folder_ + QStringLiteral("/2009.04.21 방송.mp3");
        writeFile(target, "old");
        {
            TempTarget t(target);
            QVERIFY2(t.open(), qPrintable(t.error()));
            QVERIFY(t.write("abc", 3));
            QVERIFY(t.keep());
        }
        QCOMPARE(readAll(target + u".part"_qs), QByteArray("abc"));
        TempTarget again(target);
        QVERIFY(again.reopen());
        QCOMPARE(again.size(), 3u);
        QVERIFY(again.write("def", 3));
        QVERIFY2(again.commit(), qPrintable(again.error()));
        QCOMPARE(readAll(target), QByteArray("abcdef"));
        QVERIFY(!QFile::exists(target + u".part"_qs));
    }

    // The .part deleted under a running transfer (its folder removed, say) ends it.
    void tempTargetSeesItsFileDeleted()
    {
        const QString target = folder_ + QStringLiteral("/지워짐.mp3");
        TempTarget t(target);
        QVERIFY(t.open());
        QVERIFY(t.stillLinked());
        QVERIFY(QFile::remove(target + u".part"_qs));
        // Wine removes an open file's name only at its close, and says nothing of it before.
        if (QFile::exists(target + u".part"_qs))
            QSKIP("the deleted file keeps its name while it is open (Wine)");
        QVERIFY(!t.stillLinked());
        QVERIFY(t.error().contains(u".part"));
    }

    void tempTargetDiscardsUncommitted()
    {
        const QString target = folder_ + QStringLiteral("/취소.mp3");
        writeFile(target, "kept");
        {
            TempTarget t(target);
            QVERIFY(t.open());
            QVERIFY(t.write("x", 1));
        }
        QVERIFY(!QFile::exists(target + u".part"_qs));
        QCOMPARE(readAll(target), QByteArray("kept"));
        // A folder in the .part's place is no file to continue.
        QVERIFY(QDir().mkpath(target + u".part"_qs));
        TempTarget t(target);
        QVERIFY(!t.reopen());
    }

    void readSmallFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content"); // empty: a folder; "-": nothing there
        QTest::addColumn<int>("status");
        QTest::newRow("korean name")
            << u"설정.ini"_qs << QByteArray("[RSS]\r\n") << int(SmallFile::Status::Read);
        QTest::newRow("folder") << u"폴더"_qs << QByteArray() << int(SmallFile::Status::NotRegular);
        QTest::newRow("missing") << u"없음.ini"_qs << QByteArray("-")
                                 << int(SmallFile::Status::Missing);
        QTest::newRow("too large")
            << u"큰.ini"_qs << QByteArray(65, 'x') << int(SmallFile::Status::TooLarge);
    }
    void readSmallFile()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(int, status);
        const QString path = folder_ + u'/' + name;
        if (content.isEmpty())
            QVERIFY(QDir().mkpath(path));
        else if (content != "-")
            writeFile(path, content);
        const SmallFile f = ReadSmallFile(path, 64, FollowLinks::No);
        QCOMPARE(int(f.status), status);
        if (f.read())
            QCOMPARE(f.bytes, content);
    }

    void partRecordRoundTrip()
    {
        PartRecord r;
        r.address = u"http://127.0.0.1/오를로.mp3"_qs;
        r.etag = "\"abc\"";
        r.total = 1234;
        const QString path = folder_ + QStringLiteral("/방송.mp3.part.json");
        QVERIFY(r.save(path));
        QVERIFY(r.save(path)); // over its own file
        QCOMPARE(PartRecord::load(path), std::optional<PartRecord>(r));
        PartRecord::remove(path);
        QVERIFY(!QFile::exists(path));
    }

    // A second start with the same settings file hands over to the first, another file runs.
    void singleInstanceHandsOver()
    {
        const QString ini = folder_ + QStringLiteral("/morvane.ini");
        SingleInstance first(ini, tmp_.path());
        QCOMPARE(first.claim(), SingleInstance::Claim::First);
        int shown = 0;
        QVERIFY(first.listen([&shown] { ++shown; }));

        // From another thread, as from another process: the mutex is the thread's own.
        SingleInstance::Claim second = SingleInstance::Claim::First;
        std::thread([&] {
            SingleInstance s(QDir::toNativeSeparators(ini).toUpper(), tmp_.path());
            second = s.claim(3000);
        }).join();
        QCOMPARE(second, SingleInstance::Claim::HandedOver);
        QTRY_COMPARE(shown, 1);

        SingleInstance other(folder_ + QStringLiteral("/other.ini"), tmp_.path());
        QCOMPARE(other.claim(), SingleInstance::Claim::First);
    }

    void mciPlaysLocalFile()
    {
        const QString mp3 = folder_ + QStringLiteral("/재생 시험.mp3");
        QVERIFY(QFile::copy(QStringLiteral(MORVANE_TEST_MP3), mp3));
        MciMediaPlayer player;
        player.setFileName(mp3);
        try {
            player.open();
        } catch (const Error &e) {
            QFAIL(qPrintable(e.message()));
        }
        QCOMPARE(player.mode(), int(MediaPlayer::Stopped));
        const int length = player.length();
        QVERIFY2(length > 1000, qPrintable(QString::number(length)));

        player.setPosition(500);
        QCOMPARE(player.position(), 500);
        QSignalSpy ended(&player, &MediaPlayer::notify);
        player.play();
        QCOMPARE(player.mode(), int(MediaPlayer::Playing));
        QTRY_VERIFY_WITH_TIMEOUT(player.position() > 700, 5000);
        player.pause();
        QCOMPARE(player.mode(), int(MediaPlayer::Paused));
        const int held = player.position();
        QTest::qWait(300);
        QCOMPARE(player.position(), held);
        QTRY_COMPARE(ended.count(), 1); // the play's own notice, at the pause
        player.stop();
        QCOMPARE(player.mode(), int(MediaPlayer::Stopped));
        player.close();
        QCOMPARE(player.mode(), int(MediaPlayer::NotReady));
        QCOMPARE(player.length(), 0);
    }

    // An address plays from a file that fills as it arrives: the device opens a copy of the
    // first part and goes on with a longer one at its end (a slow server, from test.sh).
    void mciPlaysStreamAsItArrives()
    {
        const QByteArray url = qgetenv("MORVANE_TEST_STREAM_URL");
        if (url.isEmpty())
            QSKIP("no slow server (scripts/windows/test.sh starts one)");
        MciMediaPlayer player(nullptr, 32 * 1024);
        player.setFileName(QString::fromLatin1(url));
        try {
            player.open();
        } catch (const Error &e) {
            QFAIL(qPrintable(e.message()));
        }
        // 240 KB at 32 kbit/s: a minute, told from the first copy's share of the whole.
        QVERIFY2(player.length() > 50000 && player.length() < 70000,
                 qPrintable(QString::number(player.length())));
        player.play();
        // The first copy holds some 8 s.
        QTRY_VERIFY_WITH_TIMEOUT(player.position() > 10000, 25000);
        QCOMPARE(player.mode(), int(MediaPlayer::Playing));
        player.setPosition(50000); // into what arrived since
        QTRY_VERIFY_WITH_TIMEOUT(player.position() > 50500, 5000);
        player.close();
        QCOMPARE(player.mode(), int(MediaPlayer::NotReady));
    }

    void mciRefusesWhatItCannotOpen()
    {
        MciMediaPlayer player;
        for (const QString &medium :
             QStringList{u"http://127.0.0.1:1/a.mp3"_qs, u"ftp://127.0.0.1/a.mp3"_qs,
                         folder_ + u"/없는.mp3"_qs}) {
            player.setFileName(medium);
            QVERIFY_THROWS_EXCEPTION(Error, player.open());
            QCOMPARE(player.mode(), int(MediaPlayer::NotReady));
        }
    }
};

QTEST_GUILESS_MAIN(TestWindowsPlatform)
#include "tst_windows_platform.moc"

/*
 * Drives the main window's download, copy-address and open-folder commands through its real
 * widgets, then checks prompts, files, settings and requests. Tests that need the program build
 * their own AppFixture and fill its prompt queues before clicking, because the click returns only
 * when the command is over, transfer included. Tests that act during a transfer start a timer
 * first and do their work in its callback, inside the event loop the transfer keeps running. A
 * second loopback server, shared by the whole class, supplies the address shapes and the stalling
 * body.
 */
#include "tests/support/test_files.h"
#include "tests/window/window_fixture.h"

#include "app/program_end.h"
#include "download/download_window.h"
#include "platform/gui/message_prompts.h"
#include "session/download_job.h"
#include "session/episode_session.h"
#include "session/playback_session.h"
#include "tests/support/loopback_server.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QProgressBar>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <csignal>
#include <memory>

using namespace morvane;
using namespace std::chrono_literals;
using morvane::test::AppFixture;
using morvane::test::child;
using morvane::test::LoopbackServer;
using morvane::test::ScriptedPrompts;

using morvane::test::contents;
using morvane::test::writeFile;

namespace {

const QString kFilter = QStringLiteral("MP3 Files (*.mp3);;All Files (*)");
const QString kHeadFailure =
    QStringLiteral("인터넷이 연결되지 않았거나 미디어 파일이 존재하지 않습니다.\n\n");
const QString kNoEpisodeDownload =
    QStringLiteral("RSS 정보가 분석되지 않았거나 다운로드 하고자 하는 항목을 선택하지 않았습니다.");
const QString kNoEpisodeCopy =
    QStringLiteral("RSS 정보가 분석되지 않았거나 복사하고자 하는 항목을 선택하지 않았습니다.");

// Addresses of other shapes than the demo feed's, and one that stops sending half-way.
void addRoutes(LoopbackServer &s)
{
    // httplib answers HEAD requests from Get handlers too, so an address check and a download both
    // find every path below /podcast/, including one that ends in a slash.
    s.http.Get(R"(/podcast/.*)", [](const httplib::Request &, httplib::Response &res) {
        res.set_content("mp3", "audio/mpeg");
    });
    s.http.Get("/slow/ep.mp3", [&s](const httplib::Request &, httplib::Response &res) {
        // The inner quotes belong to the header value. Without a W/ prefix this is a strong
        // validator, the kind HTTP requires before a partial body may be continued.
        res.set_header("ETag", "\"slow\"");
        // The declared length is 100,000 bytes but only the first 10,000 are sent, one tenth. The
        // timers below wait for the bar to reach 10, which means that this first piece has arrived
        // and the server is stalling.
        res.set_content_provider(100'000, "audio/mpeg",
                                 [&s](size_t offset, size_t, httplib::DataSink &sink) {
                                     if (offset == 0)
                                         return sink.write(std::string(10'000, 'x').data(), 10'000);
                                     // Reached on the second call, when offset is 10,000.
                                     // Returning false ends the response short of its declared
                                     // length, so the client can never take it for a complete
                                     // file.
                                     s.hold.wait(8s);
                                     return false;
                                 });
    });
}

// `extra` settings lines and `urlFormat`, an address template, go into the settings file.
TfrmMain &startWithEpisode(AppFixture &f, int index = 0, const QByteArray &extra = {},
                           const QString &urlFormat = {})
{
    // The settings file must exist before the program starts. An index of -1 leaves the list
    // without a selection, as QComboBox defines it. The counters are reset last, so requests made
    // while starting up are not charged to the command under test.
    f.writeIni(extra, urlFormat);
    TfrmMain &w = f.start();
    child<QComboBox>(w, "cmbList")->setCurrentIndex(index);
    f.server.resetCounters();
    return w;
}

// Stands in for xdg-open, first on PATH while it lives: notes what it was asked to open in
// `asked` and ends with `code` (3: no file manager).
struct FakeOpener
{
    QTemporaryDir bin;
    // Members initialise in declaration order: the old PATH is saved here, before the constructor
    // body changes it, and `asked` can use `bin` because the folder already exists by then.
    QByteArray path = qgetenv("PATH");
    QString asked = bin.filePath(u"asked"_qs);

    explicit FakeOpener(int code)
    {
        QFile script(bin.filePath(u"xdg-open"_qs));
        if (!script.open(QIODevice::WriteOnly))
            qFatal("no fake xdg-open");
        // QString::arg replaces only a percent sign followed by a digit, so the shell's %s
        // survives. With code 3 the script appends its first argument and a newline to the `asked`
        // file, then exits with 3. Appending means that a second launch would show up as an extra
        // line.
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >>'%1'\nexit %2\n")
                         .arg(asked)
                         .arg(code)
                         .toUtf8());
        // Without the execute bit a PATH search would pass over the script. It is flushed and
        // closed when `script` goes out of scope at the end of the constructor, which matters
        // because Linux refuses to execute a file that is still open for writing.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The old value stays behind the new folder so that other programs are still found. The
        // destructor puts it back, otherwise later tests would search a folder that has been
        // deleted.
        qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);
    }
    ~FakeOpener() { qputenv("PATH", path); }
};

} // namespace

// Qt Test runs a slot that has a matching _data function once per row, so a fixture local to the
// slot starts fresh for each row. `other` lives as long as the test object and is shared by all of
// them, which is why its requests are counted as a difference and not as a total.
class TestDownloadCommands : public QObject
{
    Q_OBJECT

    LoopbackServer other;

private slots:
    void initTestCase()
    {
        addRoutes(other);
        other.start();
    }
    void cleanupTestCase() { other.stop(); }

    void noEpisode_data()
    {
        QTest::addColumn<bool>("copy");
        QTest::addColumn<bool>("emptyList");
        QTest::newRow("download, nothing selected") << false << false;
        QTest::newRow("download, empty list") << false << true;
        QTest::newRow("copy, nothing selected") << true << false;
        QTest::newRow("copy, empty list") << true << true;
    }
    void noEpisode()
    {
        QFETCH(bool, copy);
        QFETCH(bool, emptyList);
        AppFixture f;
        // Set before the start, because the feed is fetched while the program starts.
        if (emptyList)
            f.server.setFeedStatus(404); // the list stays empty from the start
        TfrmMain &w = startWithEpisode(f, -1);
        // Drops whatever the start showed, such as a complaint about the 404 feed, so the single
        // message expected below can come only from the click.
        f.prompts.shown.clear();
        QCOMPARE(child<QComboBox>(w, "cmbList")->count(),
                 emptyList ? 0 : int(DemoFeedServer::episodeDates().size()));
        // A known text makes the later comparison meaningful: a refused copy must leave the
        // clipboard alone, whatever earlier tests put there.
        QGuiApplication::clipboard()->setText(u"before"_qs);
        QTest::mouseClick(child<QWidget>(w, copy ? "sbtnCopyURL" : "sbtnDownload"), Qt::LeftButton);
        QCOMPARE(f.prompts.texts(), QStringList{copy ? kNoEpisodeCopy : kNoEpisodeDownload});
        QCOMPARE(f.prompts.shown[0].kind, u"message"_qs);
        QCOMPARE(QGuiApplication::clipboard()->text(), u"before"_qs);
        QCOMPARE(f.server.mp3RequestCount(), 0);
        QVERIFY(f.prompts.lastFilter.isEmpty()); // no dialog
    }

    // The address is checked before the save dialog opens. The template leads to a path that
    // answers 404, and the one message must carry the expanded address, two carriage returns and
    // then a detail naming the status. The still empty lastFilter proves that the dialog never
    // came up.
    void failedAddressCheck()
    {
        AppFixture f;
        TfrmMain &w =
            startWithEpisode(f, 0, {}, f.server.baseUrl() + u"/missing/#Y4##M2##D2#.mp3"_qs);
        const QString address = QString::fromUtf8(w.episodes()[0].mp3Url);
        QTest::mouseClick(child<QWidget>(w, "sbtnDownload"), Qt::LeftButton);
        const QStringList texts = f.prompts.texts();
        QCOMPARE(texts.size(), 1);
        QVERIFY2(texts[0].startsWith(kHeadFailure + address + u"\r\r"_qs), qPrintable(texts[0]));
        QVERIFY2(texts[0].contains(u"404"_qs), qPrintable(texts[0]));
        QVERIFY(f.prompts.lastFilter.isEmpty());
        QVERIFY(!f.app->frmDownload().isVisible());
    }

    // The template makes the first episode's (2009-04-21) address.
    void dialogOffersTheAddressName_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("offered");
        QTest::newRow("file name")
            << u"/podcast/mp3/ep_#Y4##M2##D2#.mp3"_qs << u"ep_20090421.mp3"_qs;
        QTest::newRow("ends in a slash") << u"/podcast/mp3/"_qs << QString();
    }
    // The offered name is what follows the last slash of the address, so a trailing slash offers
    // an empty name. No file name is queued, which the fake picker turns into a cancel after
    // recording its arguments. A cancel must leave no trace: no box, no changed folder and no
    // address in the download job.
    void dialogOffersTheAddressName()
    {
        QFETCH(QString, path);
        QFETCH(QString, offered);
        AppFixture f;
        TfrmMain &w = startWithEpisode(f, 0, {}, other.url(path));
        const QString savePath = w.settings().savePath;
        // The dialog is cancelled.
        QTest::mouseClick(child<QWidget>(w, "sbtnDownload"), Qt::LeftButton);
        QCOMPARE(f.prompts.lastOfferedName, offered);
        QCOMPARE(f.prompts.lastInitialDir, savePath);
        QCOMPARE(f.prompts.lastFilter, kFilter);
        QVERIFY(f.prompts.shown.empty());
        QCOMPARE(w.settings().savePath, savePath);
        QVERIFY(!f.app->frmDownload().isVisible());
        QVERIFY(f.app->download().url().isEmpty());
    }

    // An installed copy's default folder is the user's download folder, which a fresh home
    // lacks: the dialog would open wherever the program was started. A folder the user chose
    // and that has gone is left alone.
    void dialogFolderOfAFreshHome_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::newRow("default download folder, missing: made") << false;
        QTest::newRow("stored folder, gone: left alone") << true;
    }
    void dialogFolderOfAFreshHome()
    {
        QFETCH(bool, stored);
        AppFixture f;
        const QString downloads = f.dir.filePath(u"home/Downloads/"_qs);
        const QString gone = f.dir.filePath(u"usb/mp3/"_qs);
        f.writeIni(stored ? "[MP3]\nSavePath=" + gone.toUtf8() + "\n" : QByteArray());
        // The program is built by hand here so that its default folder can be one that does not
        // exist yet. FormCreate() then has to be called explicitly, before an episode can be
        // selected.
        f.app =
            std::make_unique<MorvaneApp>(f.exePath(), f.http, f.prompts, f.player,
                                         SettingsLocation{f.iniPath(), downloads}, f.stateFolder());
        TfrmMain &w = f.app->frmMain();
        w.FormCreate();
        child<QComboBox>(w, "cmbList")->setCurrentIndex(0);
        // The dialog is cancelled.
        QTest::mouseClick(child<QWidget>(w, "sbtnDownload"), Qt::LeftButton);
        QCOMPARE(f.prompts.lastInitialDir, stored ? gone : downloads);
        QCOMPARE(QFileInfo(downloads).isDir(), !stored);
        QVERIFY(!QFileInfo::exists(gone));
        // Not even the parent may appear: creating the folder on an unplugged drive's path would
        // hide that the drive is missing.
        QVERIFY(!QFileInfo::exists(f.dir.filePath(u"usb"_qs)));
        QCOMPARE(w.settings().savePath, stored ? gone : downloads);
    }

    // The tray's "다운로드 폴더 열기" hands the save path to the file manager; the folder the
    // program chose itself is made first, a stored one that has gone only reported, and a
    // desktop without a file manager is named with the folder.
    void openDownloadFolder_data()
    {
        QTest::addColumn<QString>("stored"); // empty: the default folder, missing
        QTest::addColumn<int>("openerCode");
        QTest::addColumn<bool>("opens");
        QTest::newRow("default download folder, missing: made and opened")
            << QString() << 0 << true;
        QTest::newRow("stored folder") << u"mp3/"_qs << 0 << true;
        QTest::newRow("stored folder, gone") << u"usb/mp3/"_qs << 0 << false;
        QTest::newRow("no file manager") << u"mp3/"_qs << 3 << true;
    }
    void openDownloadFolder()
    {
        QFETCH(QString, stored);
        QFETCH(int, openerCode);
        QFETCH(bool, opens);
        AppFixture f;
        QVERIFY(QDir(f.dir.path()).mkpath(u"mp3"_qs));
        const QString downloads = f.dir.filePath(u"home/Downloads/"_qs);
        // Three cases come out of `stored`: empty means the missing default, "mp3/" is the folder
        // made two lines above, and "usb/mp3/" exists nowhere. For the default nothing is written
        // to the settings file, so the program has to fall back on `downloads`.
        const QString folder = stored.isEmpty() ? downloads : f.dir.filePath(stored);
        f.writeIni(stored.isEmpty() ? QByteArray() : "[MP3]\nSavePath=" + folder.toUtf8() + "\n");
        f.app =
            std::make_unique<MorvaneApp>(f.exePath(), f.http, f.prompts, f.player,
                                         SettingsLocation{f.iniPath(), downloads}, f.stateFolder());
        TfrmMain &w = f.app->frmMain();
        w.FormCreate();
        f.prompts.shown.clear();
        // Must stay in scope until the end of the test, because its destructor removes the script
        // and restores PATH.
        FakeOpener opener(openerCode);
        child<QAction>(w, "pmnuDownloadFolder")->trigger();
        QCOMPARE(QFileInfo(folder).isDir(), opens);
        if (!opens) {
            QCOMPARE(f.prompts.texts(), QStringList{u"다운로드 폴더가 없습니다.\n\n"_qs + folder});
            // The opener would run as a separate process and leave its note a little later, so its
            // absence proves something only after a short wait.
            QTest::qWait(200);
            QVERIFY(!QFileInfo::exists(opener.asked));
            return;
        }
        QTRY_COMPARE(test::contents(opener.asked), QUrl::fromLocalFile(folder).toEncoded() + '\n');
        if (openerCode == 0) {
            QTest::qWait(200);
            QCOMPARE(f.prompts.texts(), QStringList{});
        } else {
            // The failure is known only once the script has ended with 3, after the trigger has
            // returned, so this box is polled for as well. The branch for code 0 waits instead, to
            // give an unwanted box time to appear.
            QTRY_COMPARE(f.prompts.texts().size(), 1);
            QVERIFY2(f.prompts.texts()[0].startsWith(u"다운로드 폴더를 열지 못했습니다.\n\n"_qs +
                                                     folder + u"\n\n"_qs),
                     qPrintable(f.prompts.texts()[0]));
        }
    }

    // A stored folder that has gone: the real dialog opens in the nearest folder above it
    // rather than wherever the program was started.
    void dialogFolderOfAGoneFolder_data()
    {
        QTest::addColumn<QString>("wanted");
        QTest::addColumn<QString>("opened");
        QTest::newRow("there") << u"mp3"_qs << u"mp3"_qs;
        QTest::newRow("gone, two levels") << u"usb/mp3/2009/"_qs << u""_qs;
        QTest::newRow("gone inside one that is there") << u"mp3/old"_qs << u"mp3"_qs;
        QTest::newRow("a file where the folder was") << u"mp3/README/"_qs << u"mp3"_qs;
    }
    // The walk upwards stops at the first path that is a folder. For usb/mp3/2009/ none of the
    // three levels exists, so it ends at the root; for mp3/README/ the last part is a file, so it
    // ends at mp3. An empty path stays empty and is not turned into some folder.
    void dialogFolderOfAGoneFolder()
    {
        QFETCH(QString, wanted);
        QFETCH(QString, opened);
        QTemporaryDir dir;
        // The results are compared as strings, so the root is brought into the same clean form
        // first.
        const QString root = QDir::cleanPath(dir.path());
        QVERIFY(QDir(root).mkpath(u"mp3"_qs));
        writeFile(root + u"/mp3/README"_qs, "x");
        const QString expected = opened.isEmpty() ? root : root + u'/' + opened;
        QCOMPARE(MessagePrompts::DialogFolder(root + u'/' + wanted), expected);
        QCOMPARE(MessagePrompts::DialogFolder(QString()), QString());
    }

    // The real dialog on the command's filter: the all-files entry lists a name without a dot
    // and leaves the offered name as it is.
    void allFilesEntryMatchesEveryName()
    {
        AppFixture f;
        startWithEpisode(f);
        const QString folder = f.dir.filePath(u"mp3"_qs);
        QVERIFY(QDir(f.dir.path()).mkpath(u"mp3"_qs));
        writeFile(folder + u"/README"_qs, "x");
        writeFile(folder + u"/20090420.mp3"_qs, "x");
        QFileDialog dialog(nullptr, QString(), folder, kFilter);
        // Only Qt's own dialog has the QFileSystemModel child that is searched for below; a native
        // one would leave nothing to inspect.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        MessagePrompts::PrepareSaveDialog(dialog, u"20090421.mp3"_qs);
        const QStringList filters = dialog.nameFilters();
        QCOMPARE(filters.size(), 2);
        dialog.selectNameFilter(filters.last());
        QCOMPARE(QFileInfo(dialog.selectedFiles().value(0)).fileName(), u"20090421.mp3"_qs);
        auto *model = dialog.findChild<QFileSystemModel *>();
        QVERIFY(model);
        // The model reads a folder in the background, so the first calls may return no rows.
        // QTRY_COMPARE evaluates this again until the names match or time runs out. Sorting makes
        // the outcome independent of the model's row order.
        const auto listed = [&] {
            QStringList names;
            const QModelIndex root = model->index(folder);
            for (int i = 0; i < model->rowCount(root); ++i)
                names << model->index(i, 0, root).data().toString();
            names.sort();
            return names;
        };
        QTRY_COMPARE(listed(), (QStringList{u"20090420.mp3"_qs, u"README"_qs}));
    }

    // A name containing a wildcard is turned down after the dialog has returned it. The message
    // gives the bare file name without its folder, nothing is created on disk, the save path stays
    // as it was and no download window appears.
    void wildcardNameIsNeverSaved()
    {
        AppFixture f;
        TfrmMain &w = startWithEpisode(f);
        const QString savePath = w.settings().savePath;
        f.prompts.fileNames.push_back(f.dir.filePath(u"20090421.*"_qs));
        QTest::mouseClick(child<QWidget>(w, "sbtnDownload"), Qt::LeftButton);
        QCOMPARE(f.prompts.texts(),
                 QStringList{u"파일 이름에 *나 ?는 쓸 수 없습니다: 20090421.*"_qs});
        QVERIFY(QDir(f.dir.path()).entryList({u"20090421*"_qs}).isEmpty());
        QCOMPARE(w.settings().savePath, savePath);
        QVERIFY(!f.app->frmDownload().isVisible());
    }

    void overwriteRefused()
    {
        AppFixture f;
        // SaveLastPath is on so that the later save path check has force: if the folder were
        // remembered before the overwrite question, it would already have changed to mp3/.
        TfrmMain &w = startWithEpisode(f, 0, "[MP3]\nSaveLastPath=1\n");
        const QString savePath = w.settings().savePath;
        QVERIFY(QDir(f.dir.path()).mkpath(u"mp3"_qs));
        const QString target = f.dir.filePath(u"mp3/ep.mp3"_qs);
        writeFile(target, "mine");
        f.prompts.fileNames.push_back(target);
        // Has to be queued, because an unanswered question counts as Yes and the file would be
        // overwritten.
        f.prompts.answers.push_back(ScriptedPrompts::Answer::No);
        QTest::mouseClick(child<QWidget>(w, "sbtnDownload"), Qt::LeftButton);
        QCOMPARE(f.prompts.shown.size(), std::size_t(1));
        const ScriptedPrompts::Shown &q = f.prompts.shown[0];
        QCOMPARE(q.kind, u"question"_qs);
        QCOMPARE(q.text, u"ep.mp3가 이미 존재합니다. \n\n덮어 쓰시겠습니까?"_qs);
        QCOMPARE(q.caption, u"파일 중복"_qs);
        QCOMPARE(q.icon, ScriptedPrompts::Icon::Question);
        QCOMPARE(contents(target), QByteArray("mine"));
        QCOMPARE(w.settings().savePath, savePath);
        QVERIFY(!f.app->frmDownload().isVisible());
        QVERIFY(f.app->download().path().isEmpty());
    }

    void downloadsToTheChosenFile_data()
    {
        QTest::addColumn<bool>("saveLastPath");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("existing"); // then the overwrite question is answered Yes
        QTest::newRow("folder remembered") << true << u"ep.mp3"_qs << false;
        QTest::newRow("folder not remembered, overwriting") << false << u"ep.mp3"_qs << true;
        QTest::newRow("typed without extension") << true << u"episode"_qs << false;
    }
    void downloadsToTheChosenFile()
    {
        QFETCH(bool, saveLastPath);
        QFETCH(QString, name);
        QFETCH(bool, existing);
        AppFixture f;
        TfrmMain &w = startWithEpisode(
            f, 1,
            "[MP3]\nSaveLastPath=" + QByteArray(saveLastPath ? "1" : "0") + "\nPlayAfterDown=0\n");
        const QString savePath = w.settings().savePath;
        QVERIFY(QDir(f.dir.path()).mkpath(u"mp3"_qs));
        const QString target = f.dir.filePath(u"mp3/"_qs + name);
        if (existing) {
            writeFile(target, "old");
            f.prompts.answers.push_back(ScriptedPrompts::Answer::Yes);
        }
        // The order of the queue matters. When the file exists, it holds Yes for the overwrite
        // question and then No for the offer to play; otherwise No is the only entry. Without it
        // the default Yes would accept the offer.
        f.prompts.answers.push_back(ScriptedPrompts::Answer::No); // do not play it
        f.prompts.fileNames.push_back(target);
        QTest::mouseClick(child<QWidget>(w, "sbtnDownload"), Qt::LeftButton);

        const TfrmDownload &download = f.app->frmDownload();
        QCOMPARE(contents(target), f.server.mp3Body());
        // The typed name is used exactly as it is: "episode" is saved as episode, and no second
        // .mp3 is added to a name that already has one.
        QVERIFY(!QFile::exists(target + u".mp3"_qs));
        QCOMPARE(w.settings().savePath, saveLastPath ? f.dir.filePath(u"mp3/"_qs) : savePath);
        QCOMPARE(download.windowTitle(), u"Download "_qs + name);
        QCOMPARE(download.job().url(), QString::fromUtf8(w.episodes()[1].mp3Url));
        QVERIFY(!download.isVisible());
        const QStringList texts = f.prompts.texts();
        // An existing file gives two boxes, the overwrite question and the completion; a new one
        // gives the completion alone.
        QCOMPARE(texts.size(), existing ? 2 : 1);
        QCOMPARE(texts.last(),
                 u"다운로드를 완료하였습니다.\n\n다둔로드 받은 파일을 재생하시겠습니까?"_qs);
    }

    // During a transfer the download button refuses and the copy button works; the folder stays
    // remembered after the transfer is cancelled.
    void buttonsDuringATransfer()
    {
        AppFixture f;
        // Every episode's address is the one that stops sending half-way.
        const QString address = other.url(u"/slow/ep.mp3"_qs);
        TfrmMain &w = startWithEpisode(f, 0, "[MP3]\nSaveLastPath=1\n", address);
        TfrmDownload &download = f.app->frmDownload();
        const QProgressBar *bar = child<QProgressBar>(download, "prgDownload");
        QVERIFY(QDir(f.dir.path()).mkpath(u"later"_qs));
        const QString target = f.dir.filePath(u"later/ep.mp3"_qs);
        f.prompts.fileNames.push_back(target);
        QString clipboardDuring;
        bool stillBusy = false;
        QTimer poll;
        // Runs inside the click that started the transfer, which is still on the stack below.
        // Results are stored and checked after that click returns, because a failing QVERIFY in
        // here would leave the callback only and let the test carry on.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!download.job().isRunning() || bar->value() < 10)
                return;
            // Stopped first, since the clicks and the close may run events and would let the timer
            // enter this callback again.
            poll.stop();
            QTest::mouseClick(child<QWidget>(w, "sbtnDownload"), Qt::LeftButton);
            QTest::mouseClick(child<QWidget>(w, "sbtnCopyURL"), Qt::LeftButton);
            clipboardDuring = QGuiApplication::clipboard()->text();
            stillBusy = download.job().isRunning();
            download.close(); // Yes to the cancel question
        });
        poll.start(1);
        QTest::mouseClick(child<QWidget>(w, "sbtnDownload"), Qt::LeftButton);

        QVERIFY(stillBusy);
        QCOMPARE(clipboardDuring, address);
        const QStringList texts = f.prompts.texts();
        // In order: the refused second download, the copied address, the cancel question, which
        // gets Yes because no answer is queued, and the notice that the transfer was cancelled.
        QCOMPARE(texts.size(), 4);
        QCOMPARE(texts[0], u"다운로드가 진행중 입니다."_qs);
        QVERIFY(texts[1].startsWith(address + u"\n\n"_qs));
        QCOMPARE(texts[2], u"다운로드가 진행중입니다.\n\n취소하시겠습니까?"_qs);
        QCOMPARE(texts[3], u"다운로드가 취소되었습니다."_qs);
        // A cancel by the user removes the partial file too, unlike ending the program, which
        // keeps it.
        QVERIFY(!QFile::exists(target));
        QVERIFY(!QFile::exists(target + u".part"_qs));
        QCOMPARE(w.settings().savePath, f.dir.filePath(u"later/"_qs));
    }

    // An open from a key during a transfer is refused with a message, before any request: the
    // back end's open of a stalling stream would wait inside the transfer's event pump. The
    // desktop's media controls are refused the same way, without a message.
    void keyOpensRefusedDuringATransfer_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QStringList>("said");
        const QStringList refusal{
            u"다운로드가 진행중 입니다.\n\n다운로드가 끝난 뒤에 다시 재생해 주세요."_qs};
        QTest::newRow("Ctrl+P") << u"Ctrl+P"_qs << refusal;
        QTest::newRow("Enter on the list") << u"Enter"_qs << refusal;
        QTest::newRow("media controls") << u"quietly"_qs << QStringList();
    }
    void keyOpensRefusedDuringATransfer()
    {
        QFETCH(QString, how);
        QFETCH(QStringList, said);
        AppFixture f;
        f.writeIni({}, other.url(u"/slow/ep.mp3"_qs));
        TfrmMain &w = f.start();
        w.show(); // where keys reach
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        child<QComboBox>(w, "cmbList")->setCurrentIndex(0);
        TfrmDownload &download = f.app->frmDownload();
        f.prompts.fileNames.push_back(f.dir.filePath(u"ep.mp3"_qs));
        QStringList during;
        // Starts at -1 so that a callback that never ran fails the comparison with 0.
        int requestsDuring = -1;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!download.job().isRunning())
                return;
            poll.stop();
            // The log is cleared before the key and copied before close(), so `during` holds only
            // what the attempt to open said, without the cancel question and its outcome.
            f.prompts.shown.clear();
            const std::size_t before = other.requests().size();
            if (how == u"Ctrl+P") {
                // The user back in the main window while the download window stays open.
                // The user back in the main window while the download window stays open.
                QApplication::setActiveWindow(&w);
                child<QWidget>(w, "cmbList")->setFocus(Qt::OtherFocusReason);
                test::press(w, Qt::Key_P, Qt::ControlModifier);
            } else if (how == u"Enter")
                QTest::keyClick(child<QWidget>(w, "cmbList"), Qt::Key_Return);
            else
                QVERIFY(w.session().refuseOpenWhileDownloading(true));
            during = f.prompts.texts();
            requestsDuring = int(other.requests().size() - before);
            download.close(); // Yes to the cancel question
        });
        poll.start(1);
        QTest::mouseClick(child<QWidget>(w, "sbtnDownload"), Qt::LeftButton);

        QCOMPARE(during, said);
        QCOMPARE(requestsDuring, 0);
        QCOMPARE(w.playback().mode(), int(MediaPlayer::NotReady));
        // Once the transfer is over, the key plays again.
        f.prompts.shown.clear();
        QVERIFY(!w.session().refuseOpenWhileDownloading(false));
        QVERIFY(f.prompts.shown.empty());
    }

    // Ending the program mid-transfer, through the entry point's own end: the transfer stops
    // quietly (no cancel question, no outcome box), what it got stays for the next download of
    // the episode to the same file, the loop is left and the settings are saved. Only the
    // user's close asks anything.
    void quitDuringATransfer_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QStringList>("asked");
        const QStringList closeQuestion{u"프로그램을 종료 하시겠습니까?"_qs};
        QTest::newRow("close, Yes") << u"close"_qs << closeQuestion;
        QTest::newRow("tray exit, Yes") << u"exit item"_qs << closeQuestion;
        QTest::newRow("SIGTERM") << u"SIGTERM"_qs << QStringList();
        QTest::newRow("SIGINT") << u"SIGINT"_qs << QStringList();
        QTest::newRow("SIGHUP") << u"SIGHUP"_qs << QStringList();
        // What Qt makes of the session manager's "die".
        QTest::newRow("end of session") << u"quit event"_qs << QStringList();
    }
    void quitDuringATransfer()
    {
        QFETCH(QString, how);
        QFETCH(QStringList, asked);
        AppFixture f;
        TfrmMain &w = startWithEpisode(f, 0, {}, other.url(u"/slow/ep.mp3"_qs));
        const TfrmDownload &download = f.app->frmDownload();
        const QProgressBar *bar = child<QProgressBar>(download, "prgDownload");
        const QString target = f.dir.filePath(u"ep.mp3"_qs);
        f.prompts.fileNames.push_back(target);
        // Has to exist before the timer can raise a signal, because an unhandled SIGTERM, SIGINT
        // or SIGHUP would end the whole test process.
        auto end = std::make_unique<ProgramEnd>(w);
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!download.job().isRunning() || bar->value() < 10)
                return;
            poll.stop();
            if (how == u"close")
                w.close();
            else if (how == u"exit item")
                child<QAction>(w, "pmnuExit")->trigger();
            else if (how == u"quit event")
                QCoreApplication::quit();
            else
                ::raise(how == u"SIGTERM" ? SIGTERM : how == u"SIGINT" ? SIGINT : SIGHUP);
        });
        poll.start(1);
        bool transferReturned = false;
        // The click is deferred so that the transfer starts inside exec() and runs nested in it,
        // as in the real program. The flag is set only when the click returns, so it proves that
        // the transfer had unwound before exec() did.
        QTimer::singleShot(0, [&] {
            QTest::mouseClick(child<QWidget>(w, "sbtnDownload"), Qt::LeftButton);
            transferReturned = true;
        });
        bool timedOut = false;
        // A watchdog for a loop that is never left. Its 15 seconds are longer than the server's 8
        // second stall, so a transfer that merely waits for the server is not mistaken for a hang.
        QTimer::singleShot(15s, [&] {
            timedOut = true;
            QCoreApplication::exit(1);
        });

        QCOMPARE(end->exec(), 0);
        QVERIFY(!timedOut);
        QVERIFY(transferReturned);
        QCOMPARE(f.prompts.texts(), asked);
        QVERIFY(!download.job().isRunning());
        QVERIFY(!download.isVisible());
        QVERIFY(!QFile::exists(target));
        // Exactly the first piece that the server sent is kept, next to its .json companion, while
        // the target name itself stays unused.
        QCOMPARE(QFileInfo(target + u".part"_qs).size(), qint64(10'000));
        QVERIFY(QFile::exists(target + u".part.json"_qs));
        // It was built on the main window, so it goes before the fixture is finished. The settings
        // file is read only after that.
        end.reset();
        f.finish();
        const QByteArray ini = f.iniText();
        QVERIFY2(ini.contains("[MP3]\n") && ini.contains("[UI]\n") && ini.contains("LastTop="),
                 ini.constData());
    }

    // Takes the third episode, so an address that ignored the selection and used the first entry
    // would be noticed. The clipboard is given another text beforehand, which rules out a leftover
    // from an earlier test.
    void copyAddress()
    {
        AppFixture f;
        TfrmMain &w = startWithEpisode(f, 2);
        const QString address = QString::fromUtf8(w.episodes()[2].mp3Url);
        QGuiApplication::clipboard()->setText(u"before"_qs);
        QTest::mouseClick(child<QWidget>(w, "sbtnCopyURL"), Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), address);
        QCOMPARE(f.prompts.shown.size(), std::size_t(1));
        const ScriptedPrompts::Shown &box = f.prompts.shown[0];
        QCOMPARE(box.kind, u"information"_qs);
        QCOMPARE(box.text, address + u"\n\nMP3 다운로드 경로를 클립보드에 복사하였습니다."_qs);
        QCOMPARE(box.caption, u"MP3 다운로드 경로"_qs);
        QCOMPARE(f.server.mp3RequestCount(), 0); // no address check
    }
};

// Widgets need the QApplication that this macro creates. The .moc include has to follow the class,
// because Q_OBJECT is used in a .cpp file and the generated code needs the full definition.
QTEST_MAIN(TestDownloadCommands)
#include "tst_download_commands.moc"

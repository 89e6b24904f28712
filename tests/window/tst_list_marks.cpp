#include "tests/window/window_fixture.h"

#include "platform/text_codec.h"
#include "player/position_store.h"
#include "session/downloaded_index.h"
#include "session/episode_session.h"
#include "session/heard_store.h"
#include "session/playback_session.h"
#include "tests/support/test_files.h"

#include <QAction>
#include <QComboBox>
#include <QIcon>
#include <QMenu>
#include <QTest>

using namespace morvane;
using morvane::test::AppFixture;
using morvane::test::child;

namespace {

QString address(TfrmMain &w, int i)
{
    return FromAnsi(w.episodes()[std::size_t(i)].mp3Url);
}

QString title(TfrmMain &w, int i)
{
    return FromAnsi(w.episodes()[std::size_t(i)].title);
}

QString fileName(TfrmMain &w, int i)
{
    return address(w, i).section(u'/', -1);
}

} // namespace

// The list tells what was heard, where it stopped and what is on disk; the tray and the player
// row's menu reach today's episode and the downloaded ones.
class TestListMarks : public QObject
{
    Q_OBJECT
private slots:
    // Every row keeps its title; a marked one gains an icon, and its tooltip and accessible name
    // say the state after the title.
    void rowsCarryTheirMarks()
    {
        AppFixture f;
        {
            // The addresses are the template's for the feed's dates, known before the start.
            TfrmMain &probe = f.startShown();
            PositionStore(f.stateFolder()).remember(address(probe, 0), 628'000);
            HeardStore(f.stateFolder()).markHeard(address(probe, 0));
            test::writeFile(f.dir.filePath(fileName(probe, 1)), "mp3");
            f.finish();
        }
        TfrmMain &w = f.startShown();
        const QComboBox *list = child<QComboBox>(w, "cmbList");
        const QAbstractItemModel *rows = list->model();
        QCOMPARE(list->count(), int(w.episodes().size()));
        QCOMPARE(list->currentIndex(), -1);
        const auto at = [rows](int row, int role) { return rows->index(row, 0).data(role); };
        QCOMPARE(at(0, Qt::DisplayRole).toString(), title(w, 0));
        QCOMPARE(at(0, Qt::ToolTipRole).toString(),
                 title(w, 0) + u" — 00:10:28에서 멈춤, 다 들음"_qs);
        QCOMPARE(at(0, Qt::AccessibleTextRole), at(0, Qt::ToolTipRole));
        QCOMPARE(at(1, Qt::ToolTipRole).toString(), title(w, 1) + u" — 내려받음"_qs);
        QVERIFY(!at(0, Qt::DecorationRole).value<QIcon>().isNull());
        QVERIFY(at(0, Qt::DecorationRole).value<QIcon>().cacheKey() !=
                at(1, Qt::DecorationRole).value<QIcon>().cacheKey());
        // An unmarked row: its title alone, and room for an icon so the titles line up.
        QVERIFY(at(2, Qt::ToolTipRole).isNull());
        QCOMPARE(at(2, Qt::AccessibleTextRole).toString(), title(w, 2));
        QVERIFY(!at(2, Qt::DecorationRole).value<QIcon>().isNull());

        // Cleared from the player row's menu: with nothing open, the selected episode's.
        QAction *clear = child<QAction>(w, "pmnuClearMark");
        w.session().select(0);
        w.updatePlaybackMenu();
        QVERIFY(clear->isEnabled());
        clear->trigger();
        QCOMPARE(at(0, Qt::ToolTipRole), QVariant());
        QCOMPARE(at(1, Qt::ToolTipRole).toString(), title(w, 1) + u" — 내려받음"_qs);
        w.updatePlaybackMenu();
        QVERIFY(!clear->isEnabled());
        QVERIFY(f.prompts.shown.empty());
    }

    // The tray's "최신 방송 듣기": the newest episode plays and the list shows it picked.
    void trayPlaysTodaysEpisode()
    {
        AppFixture f;
        TfrmMain &w = f.startShown();
        const int newest = *w.session().newestIndex();
        child<QAction>(w, "pmnuPlayLatest")->trigger();
        QCOMPARE(child<QComboBox>(w, "cmbList")->currentIndex(), newest);
        QCOMPARE(w.playback().medium(), address(w, newest));
        // The first mark of the run gives every row its icon; the pick stays.
        emit w.playback().heardToEnd(address(w, newest));
        const QComboBox *list = child<QComboBox>(w, "cmbList");
        QCOMPARE(list->currentIndex(), newest);
        QCOMPARE(w.session().selectedIndex(), std::optional<int>(newest));
        QCOMPARE(list->model()->index(newest, 0).data(Qt::ToolTipRole).toString(),
                 title(w, newest) + u" — 다 들음"_qs);
        QVERIFY(f.prompts.shown.empty());
    }

    // "내려받은 방송": the recorded files by their episodes' titles, then the folder; one plays
    // as its episode with the window's caption in the file-name form.
    void downloadedMenuPlaysTheFile()
    {
        AppFixture f;
        TfrmMain &w = f.startShown();
        QMenu *menu = child<QMenu>(w, "popDownloaded");
        QVERIFY(child<QMenu>(w, "popTray")->actions().contains(menu->menuAction()));
        QVERIFY(child<QMenu>(w, "popPlayerRow")->actions().contains(menu->menuAction()));
        emit menu->aboutToShow();
        QCOMPARE(menu->actions().size(), 3); // nothing yet, a separator, the folder
        QVERIFY(!menu->actions().at(0)->isEnabled());

        const QString file = f.dir.filePath(u"kept/"_qs + fileName(w, 3));
        QDir().mkpath(f.dir.filePath(u"kept"_qs));
        QVERIFY(QFile::copy(QStringLiteral(MORVANE_FIXTURES "/episode.mp3"), file));
        QVERIFY(DownloadedIndex(f.stateFolder()).record({address(w, 3), file, title(w, 3)}));
        emit menu->aboutToShow();
        QCOMPARE(menu->actions().size(), 3);
        QCOMPARE(menu->actions().at(0)->text(), title(w, 3));
        QCOMPARE(menu->actions().at(2)->text(), u"폴더 열기"_qs);
        f.server.stop();
        menu->actions().at(0)->trigger();
        QCOMPARE(w.playback().medium(), file);
        QCOMPARE(w.playback().title(), title(w, 3));
        QCOMPARE(w.playback().placeKey(), address(w, 3));
        QVERIFY(w.windowTitle().endsWith(u" - "_qs + fileName(w, 3)));
        QVERIFY(f.prompts.shown.empty());
    }
};

QTEST_MAIN(TestListMarks)
#include "tst_list_marks.moc"

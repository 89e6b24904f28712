/*
 * Builds the main window's menus and shortcuts from the command tables and runs what they trigger.
 * Table actions, shortcuts, Enter on the list and Space end in runCommand, which calls the
 * command's function on commandTarget_. The actions sit once in actions_, so updatePlaybackMenu
 * can set their state in one pass just before a menu opens. buildMenus and buildKeys use the
 * window's controls, which must exist by then. Speed steps and downloaded episodes are made
 * outside the tables and call the sessions directly.
 */
#include "window/main_window.h"

#include "platform/prompts.h"
#include "platform/report_errors.h"
#include "player/play_time.h"
#include "player/player_control.h"
#include "player/seek_bar.h"
#include "session/episode_session.h"
#include "session/playback_session.h"
#include "session/sleep_timer.h"
#include "session/tray_tooltip.h"
#include "window/link_label.h"
#include "window/speed_button.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QShortcut>
#include <QSystemTrayIcon>

namespace morvane {

namespace {

// The keypad's Enter carries its own modifier, which is masked out first; Ctrl+Enter still has
// Ctrl left after that and gives false.
bool isEnter(const QKeyEvent *event)
{
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
           (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

} // namespace

// A command without a run function does nothing. An error goes to guarded, so it does not travel
// back into the Qt signal or event code that called here.
void TfrmMain::runCommand(CommandId id)
{
    const Command &c = CommandFor(id);
    if (c.run)
        guarded([this, &c] { c.run(commandTarget_); });
}

// Makes the action on the first request, so a second menu naming the same id gets the same QAction
// and shows the same text, tick and enabled state. The window is the parent, so deleting a menu
// leaves the action alive.
QAction *TfrmMain::commandAction(CommandId id)
{
    for (const auto &[have, action] : actions_)
        if (have == id)
            return action;
    const Command &c = CommandFor(id);
    auto *action = new QAction(QString::fromUtf16(c.menuText), this);
    action->setObjectName(QString::fromUtf16(c.action));
    action->setCheckable(c.checkable);
    // triggered comes from a user's choice and not from setChecked, so the ticks set by
    // updatePlaybackMenu run no command.
    connect(action, &QAction::triggered, this, [this, id] { runCommand(id); });
    actions_.emplace_back(id, action);
    return action;
}

// Ids such as kSeparator and kSpeedMenu stand for a divider or a whole submenu and must be caught
// before commandAction looks them up as commands. A submenu's pointer is read at this moment, so
// the submenu has to be made before a menu that lists it is filled.
void TfrmMain::fillMenu(QMenu *menu, std::span<const CommandId> items)
{
    for (CommandId id : items) {
        if (id == kSeparator) {
            menu->addSeparator();
        } else if (id == kSpeedMenu) {
            menu->addMenu(pmnuSpeed);
        } else if (id == kVolumeMenu) {
            menu->addMenu(pmnuVolume);
        } else if (id == kPlaybackSubmenu) {
            menu->addMenu(popPlayback);
        } else if (id == kDownloadedMenu) {
            menu->addMenu(popDownloaded);
        } else if (id == kSleepMenu) {
            menu->addMenu(pmnuSleep);
        } else if (id == kWatchMenu) {
            menu->addMenu(pmnuWatch);
        } else if (id == kSkipIntroMenu) {
            menu->addMenu(pmnuSkipIntro);
        } else {
            menu->addAction(commandAction(id));
        }
    }
}

void TfrmMain::buildMenus()
{
    // The speed steps: one checkable item each, in their own group.
    pmnuSpeed = new QMenu(QStringLiteral("재생 속도"), this);
    pmnuSpeed->setObjectName(QStringLiteral("pmnuSpeed"));
    // A QActionGroup is exclusive by default, so choosing one step clears the tick of the step
    // before.
    auto *speeds = new QActionGroup(pmnuSpeed);
    for (double factor : PlaybackSession::kSpeeds) {
        QAction *a = pmnuSpeed->addAction(SpeedText(factor));
        // Rounded, not cut: 1.15 * 100 is slightly below 115 as a double, and a plain cast would
        // give 114.
        a->setObjectName(QStringLiteral("pmnuSpeed%1").arg(qRound(factor * 100)));
        a->setCheckable(true);
        a->setData(factor);
        speeds->addAction(a);
        connect(a, &QAction::triggered, this,
                [this, factor] { guarded([this, factor] { playback_.setSpeed(factor); }); });
    }
    pmnuVolume = new QMenu(QStringLiteral("음량"), this);
    pmnuVolume->setObjectName(QStringLiteral("pmnuVolume"));
    fillMenu(pmnuVolume, VolumeMenu());

    popDownloaded = new QMenu(QStringLiteral("내려받은 방송"), this);
    popDownloaded->setObjectName(QStringLiteral("popDownloaded"));
    connect(popDownloaded, &QMenu::aboutToShow, this, &TfrmMain::fillDownloadedMenu);
    // While the listener is away: in the player row's menu and the tray's.
    const auto submenu = [this](const QString &title, const char *name,
                                std::span<const CommandId> items) {
        auto *m = new QMenu(title, this);
        m->setObjectName(QString::fromLatin1(name));
        fillMenu(m, items);
        connect(m, &QMenu::aboutToShow, this, &TfrmMain::updatePlaybackMenu);
        return m;
    };
    pmnuSleep = submenu(QStringLiteral("취침 예약"), "pmnuSleep", SleepMenu());
    pmnuWatch = submenu(QStringLiteral("새 방송 확인"), "pmnuWatch", WatchMenu());
    // The 0 only gives the menu a first title; updatePlaybackMenu replaces it with the stored
    // number of seconds.
    pmnuSkipIntro = submenu(SkipIntroText(0), "pmnuSkipIntro", SkipIntroMenu());

    // One menu for the tray's "재생" submenu; the player row's holds the same items.
    popPlayback = new QMenu(QStringLiteral("재생(&P)"), this);
    popPlayback->setObjectName(QStringLiteral("popPlayback"));
    fillMenu(popPlayback, PlaybackMenu());
    connect(popPlayback, &QMenu::aboutToShow, this, &TfrmMain::updatePlaybackMenu);

    popPlayerRow = new QMenu(this);
    popPlayerRow->setObjectName(QStringLiteral("popPlayerRow"));
    fillMenu(popPlayerRow, PlayerRowMenu());
    connect(popPlayerRow, &QMenu::aboutToShow, this, &TfrmMain::updatePlaybackMenu);
    for (QWidget *w :
         std::initializer_list<QWidget *>{prgPlay, lblTimePlay, lblTimeFull, sbtnStart, sbtnStop}) {
        // With this policy Qt sends a signal instead of opening a menu. Its point is in w's own
        // coordinates, hence the mapping to the screen before popup.
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this,
                [this, w](const QPoint &at) { popPlayerRow->popup(w->mapToGlobal(at)); });
    }

    popTray = new QMenu(this);
    popTray->setObjectName(QStringLiteral("popTray"));
    fillMenu(popTray, TrayMenu());
    connect(popTray, &QMenu::aboutToShow, this, &TfrmMain::updatePlaybackMenu);

    // The episode list's own menu: any day's episode.
    auto *listAction = new QAction(QStringLiteral("날짜로 찾기…"), cmbList);
    listAction->setObjectName(QStringLiteral("listAction"));
    cmbList->addAction(listAction);
    cmbList->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Not made by commandAction, so it keeps its own text and updatePlaybackMenu does not touch
    // it.
    connect(listAction, &QAction::triggered, this, [this] { runCommand(CommandId::FindDay); });
}

void TfrmMain::fillDownloadedMenu()
{
    constexpr int kShown = 30;
    // Without this the items of the last opening would stay and the list would double. The actions
    // the menu owns are deleted with their connections.
    popDownloaded->clear();
    const std::vector<EpisodeSession::Downloaded> files = episodes_.downloadedEpisodes(kShown);
    if (files.empty())
        popDownloaded->addAction(QStringLiteral("내려받은 방송이 없습니다"))->setEnabled(false);
    // The vector is gone by the time an item is chosen, so each handler holds its own copy of the
    // path.
    for (const EpisodeSession::Downloaded &file : files) {
        QAction *a = popDownloaded->addAction(file.title);
        a->setToolTip(file.path);
        // The file on disk: no network is asked.
        connect(a, &QAction::triggered, this, [this, path = file.path] {
            guarded([this, &path] { episodes_.playDownloaded(path); });
        });
    }
    popDownloaded->addSeparator();
    QAction *folder = popDownloaded->addAction(QStringLiteral("폴더 열기"));
    folder->setObjectName(QStringLiteral("pmnuDownloadedFolder"));
    connect(folder, &QAction::triggered, this,
            [this] { guarded([this] { episodes_.openDownloadFolder(); }); });
}

// Reads the state afresh, so it has to run before a menu is seen. It sets the actions of every
// table menu, whichever one is opening.
void TfrmMain::updatePlaybackMenu()
{
    for (const auto &[id, action] : actions_) {
        const Command &c = CommandFor(id);
        action->setEnabled(!c.enabled || c.enabled(commandTarget_));
        if (c.checked)
            action->setChecked(c.checked(commandTarget_));
    }
    const bool loaded = playback_.loaded();
    pmnuSpeed->menuAction()->setEnabled(loaded);
    pmnuVolume->menuAction()->setEnabled(loaded);
    // The factors are doubles, so the current step is found by relative tolerance and not by exact
    // equality.
    for (QAction *a : pmnuSpeed->actions())
        a->setChecked(qFuzzyCompare(a->data().toDouble(), playback_.speed()));
    // Must stay after the loop over actions_: commandAction may append to that vector, which would
    // invalidate the loop's iterators.
    QAction *resume = commandAction(CommandId::Resume);
    const std::optional<int> mark = loaded ? playback_.rememberedMark() : std::nullopt;
    // Without a remembered mark the item is hidden, not greyed; with nothing loaded the session is
    // not even asked for one.
    resume->setVisible(mark.has_value());
    if (mark)
        resume->setText(QStringLiteral("이어 듣기 (%1)").arg(FormatPlayTime(*mark)));
    const QString sleepText = sleep_ ? sleep_->text() : QString();
    pmnuSleep->setTitle(sleepText.isEmpty() ? QStringLiteral("취침 예약")
                                            : QStringLiteral("취침 예약 (%1)").arg(sleepText));
    // A running timer keeps the menu usable when nothing is loaded, so it can still be reached.
    // Without a SleepTimer the menu stays disabled.
    pmnuSleep->menuAction()->setEnabled(sleep_ && (loaded || sleep_->active()));
    pmnuSkipIntro->setTitle(SkipIntroText(settings().listen.skipIntroSeconds));
}

void TfrmMain::showPlaying()
{
    const QString sleepText = sleep_ ? sleep_->text() : QString();
    playerRow_->setSleepText(sleepText);
    if (!TrayIcon)
        return;
    // With nothing open, position and length go out as 0 and the session is not asked for them.
    const bool open = playback_.loaded();
    const QString tip = TrayToolTip({.title = playback_.title(),
                                     .positionMs = open ? playback_.positionMs() : 0,
                                     .lengthMs = open ? playback_.lengthMs() : 0,
                                     .speed = playback_.speed(),
                                     .sleep = sleepText});
    // Once a second while it plays: only a change goes out to the tray.
    if (tip != trayTip_) {
        trayTip_ = tip;
        TrayIcon->setToolTip(tip);
    }
}

std::optional<int> TfrmMain::askNumber(const QString &text, int value, int min, int max)
{
    return prompts_.number(this, text, value, min, max);
}

void TfrmMain::buildKeys()
{
    // Reading order; the disabled start and stop buttons are skipped until something is open.
    QWidget *const order[] = {sbtnReload,  cmbList,     sbtnPlay,    sbtnDownload,
                              sbtnCopyURL, sbtnOpen,    sbtnStart,   sbtnStop,
                              prgPlay,     lblHomepage, sbtnOptions, sbtnOrloHomepage};
    // setTabOrder links two widgets at a time, so the 12 entries take 11 calls, each starting
    // where the last one ended.
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    // As before the buttons took focus: the list has it when the window first opens.
    cmbList->setFocus(Qt::OtherFocusReason);
    cmbList->installEventFilter(this);
    cmbList->setAccessibleName(QStringLiteral("방송 목록"));
    // On Linux Qt names a combo box after its current entry and leaves its purpose to a label
    // relation: a hidden label keeps "방송 목록" heard once an episode is picked.
    auto *listLabel = new QLabel(QStringLiteral("방송 목록"), cmbList->parentWidget());
    listLabel->setObjectName(QStringLiteral("listLabel"));
    listLabel->setBuddy(cmbList);
    listLabel->hide();

    // Each key runs its command's handler, so it does what the button or the menu item does.
    for (const Command &c : Commands()) {
        // A window shortcut takes its key ahead of the focused widget, so commands marked
        // widgetKey get none here.
        if (!c.keys || c.widgetKey || !c.run)
            continue;
        auto *shortcut = new QShortcut(QKeySequence(QString::fromLatin1(c.keys)), this);
        connect(shortcut, &QShortcut::activated, this, [this, id = c.id] { runCommand(id); });
    }
}

bool TfrmMain::eventFilter(QObject *watched, QEvent *event)
{
    // Enter on the closed list plays the selected episode; while the list is open, Enter picks.
    if (watched == cmbList && event->type() == QEvent::KeyPress &&
        isEnter(static_cast<QKeyEvent *>(event))) {
        runCommand(CommandId::Play);
        // Ends the event here, so the combo box does not act on the same Enter as well.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmMain::keyPressEvent(QKeyEvent *event)
{
    // Space reaches the window only when the widget with the focus does not use it: a focused
    // button clicks itself, the focused list opens.
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        // A held Space repeats, and each repeat would flip between play and pause. Repeats are
        // still accepted below, so they do not go on to a parent widget.
        if (!event->isAutoRepeat())
            runCommand(CommandId::PlayPause);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace morvane

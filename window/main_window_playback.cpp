/*
 * Builds the playback menu, sets its state and steps to the neighbouring episode of the list. One
 * set of actions serves the tray and the player row, and updatePlaybackMenu refreshes it just
 * before it is shown. The open episode's position is not stored but looked up in rssItems from the
 * player's medium on each use. buildPlayback needs the player, the tray menu and the player row's
 * widgets to exist already.
 */
#include "window/main_window.h"

#include "platform/text_codec.h"
#include "player/play_time.h"
#include "player/player_control.h"
#include "player/seek_bar.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QSystemTrayIcon>

namespace morvane {

namespace {

QString speedText(double factor)
{
    // QString::number drops trailing zeros: 1.0 gives "1배속" and 0.75 gives "0.75배속".
    return QStringLiteral("%1배속").arg(QString::number(factor));
}

} // namespace

void TfrmMain::buildPlayback()
{
    // One menu for the player row's context menu and the tray's "재생" submenu, so both always
    // hold the same items.
    popPlayback = new QMenu(QStringLiteral("재생(&P)"), this);
    popPlayback->setObjectName(QStringLiteral("popPlayback"));
    const auto item = [this](QMenu *menu, const QString &text, const char *name,
                             std::function<void()> handler) {
        QAction *a = menu->addAction(text);
        // Copies the name, which matters for the speed items: their qPrintable buffer is gone once
        // the call ends.
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this,
                [this, handler = std::move(handler)] { guarded(handler); });
        return a;
    };
    // The handlers keep a reference to the player object itself, not to this local name, so the
    // object must live as long as the menu can be used.
    PlayerControl &p = *player;
    item(popPlayback, QStringLiteral("재생/일시정지"), "pmnuPlayPause",
         [&p] { p.sbtnStartClick(); });
    item(popPlayback, QStringLiteral("정지"), "pmnuStop", [&p] { p.sbtnStopClick(); });
    item(popPlayback, QStringLiteral("10초 뒤로"), "pmnuBack",
         [&p] { p.skip(-PlayerControl::kSkipBackMs); });
    item(popPlayback, QStringLiteral("30초 앞으로"), "pmnuForward",
         [&p] { p.skip(PlayerControl::kSkipForwardMs); });

    pmnuSpeed = popPlayback->addMenu(QStringLiteral("재생 속도"));
    pmnuSpeed->setObjectName(QStringLiteral("pmnuSpeed"));
    // The group is exclusive by default, so checking one speed unchecks the last one.
    auto *speeds = new QActionGroup(pmnuSpeed);
    for (double factor : PlayerControl::kSpeeds) {
        // The factor in hundredths keeps a dot out of the object name: 0.75 becomes pmnuSpeed75.
        QAction *a = item(pmnuSpeed, speedText(factor),
                          qPrintable(QStringLiteral("pmnuSpeed%1").arg(qRound(factor * 100))),
                          [&p, factor] { p.setSpeed(factor); });
        a->setCheckable(true);
        a->setData(factor);
        speeds->addAction(a);
    }

    pmnuVolume = popPlayback->addMenu(QStringLiteral("음량"));
    pmnuVolume->setObjectName(QStringLiteral("pmnuVolume"));
    item(pmnuVolume, QStringLiteral("크게"), "pmnuVolumeUp", [&p] { p.stepVolume(1); });
    item(pmnuVolume, QStringLiteral("작게"), "pmnuVolumeDown", [&p] { p.stepVolume(-1); });
    item(pmnuVolume, QStringLiteral("소리 끄기"), "pmnuMute", [&p] {
        p.toggleMute();
    })->setCheckable(true);

    pmnuResume =
        item(popPlayback, QStringLiteral("이어 듣기"), "pmnuResume", [&p] { p.resumeClick(); });
    popPlayback->addSeparator();
    pmnuPrevious = item(popPlayback, QStringLiteral("이전 방송 (최근)"), "pmnuPrevious",
                        [this] { PlayPreviousEpisode(); });
    pmnuNext = item(popPlayback, QStringLiteral("다음 방송 (지난)"), "pmnuNext",
                    [this] { PlayNextEpisode(); });
    connect(popPlayback, &QMenu::aboutToShow, this, &TfrmMain::updatePlaybackMenu);

    // Right after the tray's title item.
    const QList<QAction *> items = popTray->actions();
    const qsizetype at = items.indexOf(pmnuTitle);
    // A null "before" action appends, which covers a title item that is last or absent.
    popTray->insertAction(at >= 0 && at + 1 < items.size() ? items[at + 1] : nullptr,
                          popPlayback->menuAction());

    // The player row's context menu (the bar, the time labels, the start and stop buttons): the
    // same items, and the download folder.
    popPlayerRow = new QMenu(this);
    popPlayerRow->setObjectName(QStringLiteral("popPlayerRow"));
    // Takes the actions present now, so an item added to popPlayback after this line would be
    // absent here.
    popPlayerRow->addActions(popPlayback->actions());
    popPlayerRow->addSeparator();
    popPlayerRow->addAction(pmnuDownloadFolder);
    // Needs its own connection: opening this menu does not show popPlayback, though both share the
    // actions.
    connect(popPlayerRow, &QMenu::aboutToShow, this, &TfrmMain::updatePlaybackMenu);
    for (QWidget *w :
         std::initializer_list<QWidget *>{prgPlay, lblTimePlay, lblTimeFull, sbtnStart, sbtnStop}) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this,
                [this, w](const QPoint &at) { popPlayerRow->popup(w->mapToGlobal(at)); });
    }
    connect(player, &PlayerControl::soundChanged, this, &TfrmMain::showSpeed);
}

void TfrmMain::updatePlaybackMenu()
{
    const PlayerControl &p = *player;
    const bool loaded = p.loaded();
    // Must precede the lines for the previous and next items, which narrow this general setting.
    for (QAction *a : popPlayback->actions())
        a->setEnabled(loaded);
    // setChecked emits toggled but not triggered, so refreshing the marks does not run the
    // handlers.
    for (QAction *a : pmnuSpeed->actions())
        a->setChecked(qFuzzyCompare(a->data().toDouble(), p.speed()));
    for (QAction *a : pmnuVolume->actions())
        if (a->isCheckable())
            a->setChecked(p.muted());
    pmnuPrevious->setEnabled(hasPreviousEpisode());
    pmnuNext->setEnabled(hasNextEpisode());
    const std::optional<int> mark = loaded ? p.rememberedMark() : std::nullopt;
    pmnuResume->setVisible(mark.has_value());
    if (mark)
        pmnuResume->setText(QStringLiteral("이어 듣기 (%1)").arg(FormatPlayTime(*mark)));
}

// Empty when nothing is loaded or the medium matches no listed address, as with a local file;
// previous and next are then both unavailable.
std::optional<int> TfrmMain::openEpisodeIndex() const
{
    if (!player->loaded())
        return std::nullopt;
    const QString &medium = player->medium();
    for (std::size_t i = 0; i < rssItems.size(); ++i)
        if (FromAnsi(rssItems[i].mp3Url) == medium)
            return static_cast<int>(i);
    return std::nullopt;
}

bool TfrmMain::hasNextEpisode() const
{
    const std::optional<int> i = openEpisodeIndex();
    // With five items, index 3 has a next one (4 < 5) and index 4 has none.
    return i && static_cast<std::size_t>(*i) + 1 < rssItems.size();
}

bool TfrmMain::hasPreviousEpisode() const
{
    const std::optional<int> i = openEpisodeIndex();
    return i && *i > 0;
}

// The index must be valid in both the combo box and rssItems. If the address does not answer, the
// selection has still moved, but the open medium, from which next and previous count, has not.
void TfrmMain::playEpisodeAt(int index)
{
    // Selected first, so the play button's own path (the check, the title) does the rest.
    cmbList->setCurrentIndex(index);
    sbtnPlayClick();
}

void TfrmMain::PlayNextEpisode()
{
    // Checked here too, because the keyboard shortcut arrives without passing the menu's enabled
    // state.
    if (hasNextEpisode())
        playEpisodeAt(*openEpisodeIndex() + 1);
}

void TfrmMain::PlayPreviousEpisode()
{
    if (hasPreviousEpisode())
        playEpisodeAt(*openEpisodeIndex() - 1);
}

void TfrmMain::showSpeed()
{
    // The tray icon is made only when first shown, so a speed change can come before it exists.
    if (!TrayIcon)
        return;
    const double speed = player->speed();
    TrayIcon->setToolTip(speed == 1.0 ? QString()
                                      : QStringLiteral("%1 (%2)").arg(appTitle_, speedText(speed)));
}

} // namespace morvane

#include "window/main_window.h"

#include "download/download_window.h"
#include "feed/feed_loader.h"
#include "platform/error.h"
#include "platform/file_names.h"
#include "platform/free_memory.h"
#include "platform/gui/frame_extents.h"
#include "platform/gui/native_wayland.h"
#include "platform/gui/prompts.h"
#include "platform/gui/report_errors.h"
#include "platform/http_client.h"
#include "platform/media/media_player.h"
#include "platform/startup_marks.h"
#include "platform/text_codec.h"
#include "player/button_images.h"
#include "player/player_control.h"
#include "player/position_store.h"
#include "player/seek_bar.h"
#include "player/sound_store.h"
#include "player/time_label.h"
#include "settings/options_dialog.h"
#include "window/app_icon.h"
#include "window/episode_list.h"
#include "window/link_label.h"
#include "window/reachable_place.h"
#include "window/speed_button.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QScreen>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>
#include <utility>

namespace morvane {

namespace {

const QString kOrloHomepage = QStringLiteral("http://radio.example/radio/davida/orlo/");
const QString kHomeSite = QStringLiteral("http://apps.example");
const QString kShowFullName = QStringLiteral("오를로 라디오");

SpeedButton *speedButton(const QString &caption, QWidget *parent)
{
    auto *b = new SpeedButton(parent);
    b->setText(caption);
    b->setAutoRaise(false);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

SpeedButton *pictureButton(QWidget *parent)
{
    auto *b = new SpeedButton(parent);
    b->setIconSize(QSize(16, 16));
    b->setFixedSize(24, 23);
    return b;
}

// The feed fetch blocks the window; the pointer says so.
struct WaitCursor
{
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

TfrmMain::TfrmMain(const Deps &deps, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      IdHTTP(*deps.http), prompts(*deps.prompts), MediaPlayer(*deps.player),
      trayAvailable_(deps.trayAvailable ? deps.trayAvailable
                                        : [] { return QSystemTrayIcon::isSystemTrayAvailable(); }),
      iniPath_(deps.iniPath.isEmpty() ? SettingsFilePath(deps.exePath) : deps.iniPath),
      defaultSavePath_(deps.defaultSavePath.isEmpty() ? ExtractFilePath(deps.exePath)
                                                      : deps.defaultSavePath)
{
    setObjectName(QStringLiteral("frmMain"));
    buildControls();
    buildKeys();

    appVersion_ = QStringLiteral(MORVANE_VERSION_STRING);
    appTitle_ = QStringLiteral("Morvane v2");
    setWindowTitle(QStringLiteral("%1 - ver. %2").arg(appTitle_, appVersion_));
    QCoreApplication::setApplicationName(appTitle_);
    // The application's, so that boxes with no owner window carry it too.
    QApplication::setWindowIcon(AppIcon());

    Settings = DefaultSettings(defaultSavePath_);

    // The player row: pictures, the bar's empty range, the timer, the notify request.
    player = new PlayerControl(
        PlayerWidgets{sbtnOpen, sbtnStart, sbtnStop, prgPlay, lblTimePlay, lblTimeFull},
        MediaPlayer, prompts, this);
    if (!deps.stateFolder.isEmpty()) {
        positions_ = std::make_unique<PositionStore>(deps.stateFolder);
        player->setPositionStore(positions_.get());
        sound_ = std::make_unique<SoundStore>(deps.stateFolder);
        player->setSoundStore(sound_.get());
    }

    popTray = new QMenu(this);
    popTray->setObjectName(QStringLiteral("popTray"));
    pmnuTitle = popTray->addAction(QStringLiteral("Morvane v2"));
    pmnuTitle->setObjectName(QStringLiteral("pmnuTitle"));
    pmnuOptions = popTray->addAction(QStringLiteral("환경설정(&C)"));
    pmnuOptions->setObjectName(QStringLiteral("pmnuOptions"));
    popTray->addSeparator();
    pmnuExit = popTray->addAction(QStringLiteral("종료(&X)"));
    pmnuExit->setObjectName(QStringLiteral("pmnuExit"));
    connect(pmnuTitle, &QAction::triggered, this,
            [this] { guarded([this] { pmnuTitleClick(); }); });
    connect(pmnuOptions, &QAction::triggered, this,
            [this] { guarded([this] { pmnuOptionsClick(); }); });
    connect(pmnuExit, &QAction::triggered, this, [this] { pmnuExitClick(); });

    buildFindDay();
    buildTrayDownloadFolder();
    buildPlayback(); // after the download folder's item, which its row menu holds too
}

TfrmMain::~TfrmMain()
{
    SaveSettings();
    if (player) {
        player->Timer.stop();
        // The store goes before the player row does: the last choice is written now.
        player->setSoundStore(nullptr);
    }
}

void TfrmMain::attachDownloadWindow(TfrmDownload *download)
{
    frmDownload = download;
}

TfrmOptions &TfrmMain::optionsDialog()
{
    if (!frmOptions) {
        frmOptions = new TfrmOptions(prompts, this);
        frmOptions->setObjectName(QStringLiteral("frmOptions"));
        if (NativeWayland())
            frmOptions->chkTaskBarIcon->setToolTip(
                QStringLiteral("Wayland에서는 작업표시줄 단추를 숨길 수 없어 이 설정은 효과가 "
                               "없습니다."));
    }
    return *frmOptions;
}

void TfrmMain::buildControls()
{
    sbtnReload = speedButton(QStringLiteral("새로고침"), this);
    cmbList = new EpisodeList(this);
    cmbList->setMinimumContentsLength(24);
    cmbList->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cmbList->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    sbtnPlay = speedButton(QStringLiteral("재생"), this);
    sbtnDownload = speedButton(QStringLiteral("다운로드"), this);
    sbtnCopyURL = speedButton(QStringLiteral("주소복사"), this);

    sbtnOpen = pictureButton(this);
    sbtnStart = pictureButton(this);
    sbtnStop = pictureButton(this);
    prgPlay = new SeekBar(this);
    prgPlay->setFixedSize(332, 23);
    lblTimePlay = new TimeLabel(QStringLiteral("경과 시간"), QStringLiteral("00:00:00"), this);
    lblTimeFull = new TimeLabel(QStringLiteral("전체 시간"), QStringLiteral("00:00:00"), this);

    lblHomepage = new LinkLabel(QLatin1Char(' ') + kHomeSite, this);
    sbtnOptions = speedButton(QStringLiteral("설정"), this);
    sbtnOrloHomepage = speedButton(QStringLiteral("Orlo"), this);

    const std::pair<QWidget *, const char16_t *> names[] = {
        {sbtnReload, u"sbtnReload"},   {cmbList, u"cmbList"},
        {sbtnPlay, u"sbtnPlay"},       {sbtnDownload, u"sbtnDownload"},
        {sbtnCopyURL, u"sbtnCopyURL"}, {sbtnOpen, u"sbtnOpen"},
        {sbtnStart, u"sbtnStart"},     {sbtnStop, u"sbtnStop"},
        {prgPlay, u"prgPlay"},         {lblTimePlay, u"lblTimePlay"},
        {lblTimeFull, u"lblTimeFull"}, {lblHomepage, u"lblHomepage"},
        {sbtnOptions, u"sbtnOptions"}, {sbtnOrloHomepage, u"sbtnOrloHomepage"},
    };
    for (const auto &[widget, name] : names)
        widget->setObjectName(QString::fromUtf16(name));

    auto *row1 = new QHBoxLayout;
    row1->setSpacing(2);
    row1->addWidget(sbtnReload);
    row1->addWidget(cmbList, 1);
    row1->addWidget(sbtnPlay);
    row1->addWidget(sbtnDownload);
    row1->addWidget(sbtnCopyURL);

    auto *times = new QVBoxLayout;
    times->setSpacing(0);
    times->addWidget(lblTimePlay);
    times->addWidget(lblTimeFull);
    auto *row2 = new QHBoxLayout;
    row2->setSpacing(0);
    row2->addWidget(sbtnOpen);
    row2->addWidget(sbtnStart);
    row2->addWidget(sbtnStop);
    row2->addSpacing(1);
    row2->addWidget(prgPlay, 1);
    row2->addSpacing(4);
    row2->addLayout(times);

    auto *row3 = new QHBoxLayout;
    row3->setSpacing(2);
    row3->addWidget(lblHomepage);
    row3->addStretch(1);
    row3->addWidget(sbtnOptions);
    row3->addWidget(sbtnOrloHomepage);

    auto *rows = new QVBoxLayout(this);
    rows->setContentsMargins(2, 2, 2, 2);
    rows->setSpacing(2);
    rows->addLayout(row1);
    rows->addLayout(row2);
    rows->addLayout(row3);
    rows->setSizeConstraint(QLayout::SetFixedSize);
    // The fixed size is known now, so placing the window before it is shown centres it right.
    rows->activate();

    connect(sbtnReload, &QToolButton::clicked, this,
            [this] { guarded([this] { sbtnReloadClick(); }); });
    connect(sbtnPlay, &QToolButton::clicked, this,
            [this] { guarded([this] { sbtnPlayClick(); }); });
    connect(sbtnDownload, &QToolButton::clicked, this,
            [this] { guarded([this] { sbtnDownloadClick(); }); });
    connect(sbtnCopyURL, &QToolButton::clicked, this,
            [this] { guarded([this] { sbtnCopyURLClick(); }); });
    connect(sbtnOptions, &QToolButton::clicked, this,
            [this] { guarded([this] { sbtnOptionsClick(); }); });
    connect(sbtnOrloHomepage, &QToolButton::clicked, this, [this] { sbtnOrloHomepageClick(); });
    connect(lblHomepage, &LinkLabel::activated, this, [this] { lblHomepageClick(); });
}

void TfrmMain::FormCreate()
{
    LoadSettings();
    // The native window is made before the start's feed is waited for; it stays unmapped until
    // the list is filled.
    create();
    // A failed feed load is reported; the icons are applied all the same.
    bool loaded = false;
    guarded([this, &loaded] {
        ReloadRSS();
        loaded = true;
    });
    ApplyTaskbar();
    ApplyTray();
    PlaceWindow(loaded);
}

void TfrmMain::PlaceWindow(bool feedLoaded)
{
    // The designed position, the top-left corner of the screen, unless a stored or centred
    // place applies; all of them are the frame's corner, as the end of the run saves it. The
    // native window is FormCreate's.
    if (NativeWayland()) {
        // The compositor places the window and never says where: the end writes back the
        // stored place.
        keptPlace_ = KeptPlace{std::nullopt, QPoint(Settings.lastLeft, Settings.lastTop)};
        return;
    }
    QPoint corner(0, 0);
    if (!feedLoaded) {
        // The user did not choose the corner: unless the window is moved, the end of the run
        // writes the stored place back instead of it.
        if (Settings.saveLastPos)
            keptPlace_ = KeptPlace{corner, QPoint(Settings.lastLeft, Settings.lastTop)};
    } else if (Settings.saveLastPos) {
        if (Settings.lastTop == -1 && Settings.lastLeft == -1) {
            if (const QScreen *screen = QGuiApplication::primaryScreen()) {
                const QSize outer = QSizeF(size()).grownBy(expectedFrame()).toSize();
                const QRect area = screen->geometry();
                corner = QPoint(area.left() + (area.width() - outer.width()) / 2,
                                area.top() + (area.height() - outer.height()) / 2);
            }
        } else {
            const QPoint stored(Settings.lastLeft, Settings.lastTop);
            corner = reachablePlace(stored);
            // Pulled back onto a screen (a monitor unplugged): unless the user moves the window,
            // the end writes the stored place back, for the day the monitor is there again.
            if (corner != stored)
                keptPlace_ = KeptPlace{corner, stored};
        }
    }
    move(corner);
    // Qt moves a created window's client area and drops a move to where it already is; the
    // frame position reaches the window manager as a position with north-west gravity.
    windowHandle()->setFramePosition(corner);
}

QMarginsF TfrmMain::expectedFrame()
{
    // Before the first map only the window manager knows its frame, in device pixels; the
    // window's size is in Qt's scaled ones.
    QMarginsF frame = QMarginsF(FrameExtents(this)) / devicePixelRatioF();
    if (frame.isNull())
        frame = QMarginsF(windowHandle()->frameMargins());
    return frame;
}

QPoint TfrmMain::reachablePlace(QPoint stored)
{
    QList<ScreenArea> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens.push_back({screen->geometry(), screen->availableGeometry()});
    // The frame is at least as wide as the window: a grip of that narrower bar on a screen keeps
    // the place without the round trip to the window manager that the frame's size takes.
    if (TitleBarReachable(stored, width(), kGrip.height(), screens))
        return stored;
    const QMarginsF frame = expectedFrame();
    // Without a known frame, the style's title bar height stands in for the window manager's.
    const int title =
        frame.top() >= 1 ? qRound(frame.top()) : style()->pixelMetric(QStyle::PM_TitleBarHeight);
    return ReachableCorner(stored, QSizeF(size()).grownBy(frame).toSize(), title, screens);
}

void TfrmMain::ReloadRSS()
{
    // Once the list shows (at the start, once the window does), whether the load worked or not.
    const auto freed = qScopeGuard([] { QTimer::singleShot(0, &ReturnFreedMemory); });
    cmbList->clear();
    // The first load takes what the start-up worker fetched while the windows were built. No
    // window shows yet then, so there is no cursor to change either.
    const FirstFeed first = std::exchange(firstFeed_, {});
    if (!first || !first(Settings.rssUrl, Settings.urlFormat, rssItems)) {
        WaitCursor wait;
        LoadRSS(Settings.rssUrl, Settings.urlFormat, IdHTTP, rssItems);
    }
    static_cast<EpisodeList *>(cmbList)->setTitles(rssItems);
    cmbList->setCurrentIndex(-1);
}

void TfrmMain::sbtnReloadClick()
{
    StartupMark("reload_started");
    ReloadRSS();
    StartupMark("reload_done");
}

QString TfrmMain::settingsPath() const
{
    return iniPath_;
}

void TfrmMain::LoadSettings()
{
    const auto notice = morvane::LoadSettings(Settings, settingsPath(), defaultSavePath_);
    settingsUnread_ = notice.has_value();
    if (notice)
        prompts.error(*notice);
}

void TfrmMain::SaveSettings()
{
    // Every end saves here (the window's destruction, the session's end), and every end keeps
    // where the open medium stands; the position goes to its own file, not the settings.
    if (player) {
        player->RememberPosition();
        player->saveSound(); // the speed or volume still waiting for its timer
    }
    writeSettings();
}

void TfrmMain::writeSettings()
{
    // What the file held was not seen: the ten keys written now would put defaults over it.
    // Choices made in the options dialog last for this run only, as the notice at start said.
    if (settingsUnread_)
        return;
    QPoint at = pos();
    if (keptPlace_ && (!keptPlace_->shownAt || at == *keptPlace_->shownAt))
        at = keptPlace_->stored;
    if (const auto failure = morvane::SaveSettings(Settings, settingsPath(), at.y(), at.x())) {
        const QString text = QStringLiteral("설정 파일을 저장하지 못했습니다.\n\n%1").arg(*failure);
        // Told to stop (a logout), nobody is there to read a box and it would hold the end up.
        if (quietEnd_)
            qWarning("%s", qUtf8Printable(text));
        else
            prompts.error(text);
    }
}

std::optional<int> TfrmMain::selectedIndex() const
{
    const int i = cmbList->currentIndex();
    if (i < 0 || static_cast<std::size_t>(i) >= rssItems.size())
        return std::nullopt;
    return i;
}

std::optional<QString> TfrmMain::selectedAddress(const QString &refusal)
{
    const auto i = selectedIndex();
    if (!i) {
        prompts.showMessage(refusal);
        return std::nullopt;
    }
    return FromAnsi(rssItems[static_cast<std::size_t>(*i)].mp3Url);
}

std::optional<QString> TfrmMain::headFailure(const QString &address)
{
    try {
        IdHTTP.Head(address);
    } catch (const Error &e) {
        return e.message();
    }
    return std::nullopt;
}

bool TfrmMain::addressAnswers(const QString &address)
{
    const auto failure = headFailure(address);
    if (failure)
        prompts.showMessage(
            QStringLiteral("인터넷이 연결되지 않았거나 미디어 파일이 존재하지 않습니다.\n\n") +
            address + QStringLiteral("\r\r") + *failure);
    return !failure;
}

void TfrmMain::guarded(const std::function<void()> &handler)
{
    ReportErrors(prompts, handler);
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    // A quiet end while the question is open also answers it.
    if (!closeConfirmed_ &&
        prompts.confirm(this, QStringLiteral("프로그램을 종료 하시겠습니까?"),
                        Prompts::Icon::Question) != Prompts::Answer::Yes &&
        !closeConfirmed_) {
        event->ignore();
        return;
    }
    event->accept();
    EndProgram();
}

void TfrmMain::EndQuietly()
{
    quietEnd_ = true;
    EndProgram();
    hide();
}

void TfrmMain::EndProgram()
{
    if (ended_)
        return;
    ended_ = true;
    closeConfirmed_ = true;
    // A running transfer stops without its boxes; what it got stays for the next download.
    if (frmDownload)
        frmDownload->CancelForQuit();
    if (TrayIcon)
        TrayIcon->hide();
    if (onClosed_)
        onClosed_();
}

void TfrmMain::sbtnOrloHomepageClick()
{
    QDesktopServices::openUrl(QUrl(kOrloHomepage));
}

void TfrmMain::lblHomepageClick()
{
    const QByteArray name = QUrl::toPercentEncoding(kShowFullName);
    QDesktopServices::openUrl(QUrl::fromEncoded(kHomeSite.toLatin1() + "/search/" + name));
}

} // namespace morvane

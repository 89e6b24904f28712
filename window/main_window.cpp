#include "window/main_window.h"

#include "platform/gui/frame_extents.h"
#include "platform/gui/native_wayland.h"
#include "platform/prompts.h"
#include "platform/report_errors.h"
#include "platform/startup_marks.h"
#include "platform/text_codec.h"
#include "player/player_control.h"
#include "player/seek_bar.h"
#include "player/time_label.h"
#include "session/download_job.h"
#include "session/episode_session.h"
#include "session/playback_session.h"
#include "session/sleep_timer.h"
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

// A declared command's button, with its caption and object name.
SpeedButton *commandButton(CommandId id, QWidget *parent)
{
    const Command &c = CommandFor(id);
    SpeedButton *b = speedButton(QString::fromUtf16(c.buttonText), parent);
    b->setObjectName(QString::fromUtf16(c.button));
    return b;
}

SpeedButton *pictureButton(QWidget *parent)
{
    auto *b = new SpeedButton(parent);
    b->setIconSize(QSize(16, 16));
    b->setFixedSize(24, 23);
    return b;
}

} // namespace

TfrmMain::TfrmMain(const Deps &deps, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      episodes_(*deps.episodes), playback_(*deps.playback), prompts_(*deps.prompts),
      trayAvailable_(deps.trayAvailable ? deps.trayAvailable
                                        : [] { return QSystemTrayIcon::isSystemTrayAvailable(); }),
      settingsNotice_(deps.settingsNotice), commandTarget_{episodes_, playback_, *this, deps.sleep},
      sleep_(deps.sleep)
{
    setObjectName(QStringLiteral("frmMain"));
    buildControls();

    appVersion_ = QStringLiteral(MORVANE_VERSION_STRING);
    appTitle_ = QStringLiteral("Morvane v2");
    setWindowTitle(QStringLiteral("%1 - ver. %2").arg(appTitle_, appVersion_));
    QCoreApplication::setApplicationName(appTitle_);
    // The application's, so that boxes with no owner window carry it too.
    QApplication::setWindowIcon(AppIcon());

    // The player row: pictures, the bar's empty range, the labels.
    playerRow_ = new PlayerControl(
        PlayerWidgets{sbtnOpen, sbtnStart, sbtnStop, prgPlay, lblTimePlay, lblTimeFull}, playback_,
        this);
    buildMenus();
    buildKeys();
    bindSessions();
}

TfrmMain::~TfrmMain()
{
    SaveSettings();
    playback_.setTicking(false);
}

const Settings &TfrmMain::settings() const
{
    return episodes_.settings();
}

const RSSItems &TfrmMain::episodes() const
{
    return episodes_.episodes();
}

std::optional<int> TfrmMain::selectedIndex() const
{
    return episodes_.selectedIndex();
}

TfrmOptions &TfrmMain::optionsDialog()
{
    if (!frmOptions) {
        frmOptions = new TfrmOptions(prompts_, this);
        frmOptions->setObjectName(QStringLiteral("frmOptions"));
        if (NativeWayland())
            frmOptions->setTaskbarNote(
                QStringLiteral("Wayland에서는 작업표시줄 단추를 숨길 수 없어 이 설정은 효과가 "
                               "없습니다."));
    }
    return *frmOptions;
}

void TfrmMain::buildControls()
{
    sbtnReload = commandButton(CommandId::Reload, this);
    cmbList = new EpisodeList(this);
    cmbList->setObjectName(QStringLiteral("cmbList"));
    cmbList->setMinimumContentsLength(24);
    cmbList->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cmbList->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    sbtnPlay = commandButton(CommandId::Play, this);
    sbtnDownload = commandButton(CommandId::Download, this);
    sbtnCopyURL = commandButton(CommandId::CopyAddress, this);

    sbtnOpen = pictureButton(this);
    sbtnStart = pictureButton(this);
    sbtnStop = pictureButton(this);
    prgPlay = new SeekBar(this);
    prgPlay->setFixedSize(332, 23);
    lblTimePlay = new TimeLabel(QStringLiteral("경과 시간"), QStringLiteral("00:00:00"), this);
    lblTimeFull = new TimeLabel(QStringLiteral("전체 시간"), QStringLiteral("00:00:00"), this);

    lblHomepage = new LinkLabel(QLatin1Char(' ') + kHomeSite, this);
    sbtnOptions = commandButton(CommandId::Options, this);
    sbtnOrloHomepage = speedButton(QStringLiteral("Orlo"), this);

    const std::pair<QWidget *, const char16_t *> names[] = {
        {sbtnOpen, u"sbtnOpen"},       {sbtnStart, u"sbtnStart"},
        {sbtnStop, u"sbtnStop"},       {prgPlay, u"prgPlay"},
        {lblTimePlay, u"lblTimePlay"}, {lblTimeFull, u"lblTimeFull"},
        {lblHomepage, u"lblHomepage"}, {sbtnOrloHomepage, u"sbtnOrloHomepage"},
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

void TfrmMain::bindSessions()
{
    auto *list = static_cast<EpisodeList *>(cmbList);
    connect(&episodes_, &EpisodeSession::reloadStarted, list, &QComboBox::clear);
    connect(&episodes_, &EpisodeSession::episodesChanged, list, [this, list] {
        list->setTitles(episodes_.episodes());
        list->setCurrentIndex(-1);
    });
    // The feed fetch blocks the window; the pointer says so.
    connect(&episodes_, &EpisodeSession::loading, this, [](bool busy) {
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    });
    connect(&episodes_, &EpisodeSession::selectionChanged, list, [list](int index) {
        if (list->currentIndex() != index)
            list->setCurrentIndex(index);
    });
    connect(list, &QComboBox::currentIndexChanged, &episodes_, &EpisodeSession::select);
    connect(&episodes_, &EpisodeSession::filePlaying, this, [this](const QString &name) {
        setWindowTitle(QStringLiteral("Morvane %1 - %2").arg(appVersion_, name));
    });
    list->setMarks([this](int row) { return episodes_.markOf(row); }, episodes_.hasMarks());
    connect(&episodes_, &EpisodeSession::marksChanged, list,
            [this, list] { list->marksChanged(episodes_.hasMarks()); });
    episodes_.setDialogParent(this);
    connect(&playback_, &PlaybackSession::soundChanged, this, &TfrmMain::showPlaying);
    connect(&playback_, &PlaybackSession::titleChanged, this, &TfrmMain::showPlaying);
    connect(&playback_, &PlaybackSession::positionChanged, this, &TfrmMain::showPlaying);
    connect(&playback_, &PlaybackSession::stateChanged, this, &TfrmMain::showPlaying);
    connect(&playback_, &PlaybackSession::mediumChanged, this, &TfrmMain::showPlaying);
    if (sleep_)
        connect(sleep_, &SleepTimer::changed, this, &TfrmMain::showPlaying);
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
        keptPlace_ = KeptPlace{std::nullopt, QPoint(settings().lastLeft, settings().lastTop)};
        return;
    }
    QPoint corner(0, 0);
    if (!feedLoaded) {
        // The user did not choose the corner: unless the window is moved, the end of the run
        // writes the stored place back instead of it.
        if (settings().saveLastPos)
            keptPlace_ = KeptPlace{corner, QPoint(settings().lastLeft, settings().lastTop)};
    } else if (settings().saveLastPos) {
        if (settings().lastTop == -1 && settings().lastLeft == -1) {
            if (const QScreen *screen = QGuiApplication::primaryScreen()) {
                const QSize outer = QSizeF(size()).grownBy(expectedFrame()).toSize();
                const QRect area = screen->geometry();
                corner = QPoint(area.left() + (area.width() - outer.width()) / 2,
                                area.top() + (area.height() - outer.height()) / 2);
            }
        } else {
            const QPoint stored(settings().lastLeft, settings().lastTop);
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
    episodes_.reload();
}

void TfrmMain::sbtnReloadClick()
{
    StartupMark("reload_started");
    ReloadRSS();
    StartupMark("reload_done");
}

void TfrmMain::sbtnPlayClick()
{
    episodes_.playSelected();
}

void TfrmMain::sbtnDownloadClick()
{
    episodes_.downloadSelected();
}

void TfrmMain::sbtnCopyURLClick()
{
    episodes_.copySelected();
}

void TfrmMain::PlayFile(const QByteArray &path)
{
    episodes_.playFile(path);
}

void TfrmMain::PlayLatest()
{
    guarded([this] { episodes_.playNewest(); });
}

void TfrmMain::PlayLocalFile(const QString &path)
{
    guarded([this, &path] { episodes_.playLocalFile(path); });
}

void TfrmMain::LoadSettings()
{
    // The file was read once, before the windows; what it had to say comes with the window.
    if (const auto notice = std::exchange(settingsNotice_, std::nullopt))
        prompts_.error(*notice);
}

void TfrmMain::SaveSettings()
{
    // Every end saves here (the window's destruction, the session's end), and every end keeps
    // where the open medium stands; the position goes to its own file, not the settings.
    playback_.rememberPosition();
    playback_.saveSound(); // the speed or volume still waiting for its timer
    writeSettings();
}

void TfrmMain::writeSettings()
{
    QPoint at = pos();
    if (keptPlace_ && (!keptPlace_->shownAt || at == *keptPlace_->shownAt))
        at = keptPlace_->stored;
    if (const auto failure = episodes_.saveSettings(at.y(), at.x())) {
        const QString text = QStringLiteral("설정 파일을 저장하지 못했습니다.\n\n%1").arg(*failure);
        // Told to stop (a logout), nobody is there to read a box and it would hold the end up.
        if (quietEnd_)
            qWarning("%s", qUtf8Printable(text));
        else
            prompts_.error(text);
    }
}

void TfrmMain::guarded(const std::function<void()> &handler)
{
    ReportErrors(prompts_, handler);
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    // A quiet end while the question is open also answers it.
    if (!closeConfirmed_ &&
        prompts_.confirm(this, QStringLiteral("프로그램을 종료 하시겠습니까?"),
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
    episodes_.download().cancelForQuit();
    if (TrayIcon)
        TrayIcon->hide();
    emit closed();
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

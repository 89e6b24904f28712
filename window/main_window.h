#pragma once

#include "feed/rss_item.h"
#include "session/commands.h"
#include "settings/settings.h"

#include <QMarginsF>
#include <QPoint>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QSystemTrayIcon;

namespace morvane {

class EpisodeSession;
class FindDayDialog;
class LinkLabel;
class PlaybackSession;
class PlayerControl;
class Prompts;
class SeekBar;
class SleepTimer;
class SpeedButton;
class TfrmOptions;

// The main window: the feed row, the player row and the links row, the tray icon and the keys.
// It shows the two sessions and forwards each click, key and menu item to them as one call; the
// commands themselves live in the sessions (`session/`), so the tray, the keys and the desktop's
// media controls do exactly what the buttons do.
class TfrmMain : public QWidget, private WindowCommands
{
    Q_OBJECT
public:
    struct Deps
    {
        EpisodeSession *episodes = nullptr;
        PlaybackSession *playback = nullptr;
        Prompts *prompts = nullptr;
        // What reading the settings file at the start had to say; shown by FormCreate.
        std::optional<QString> settingsNotice;
        // Whether the desktop has a system tray; empty asks Qt. Tests stand in a tray with it.
        std::function<bool()> trayAvailable;
        // The sleep timer its menus set; none leaves them without effect.
        SleepTimer *sleep = nullptr;
    };

    explicit TfrmMain(const Deps &deps, QWidget *parent = nullptr);
    ~TfrmMain() override;

    // The options dialog, made at its first showing: no run pays for it before then.
    TfrmOptions &optionsDialog();

    // Start-up, once, before the window is first shown.
    void FormCreate();

    // The handlers of the buttons and menus; each forwards to a session.
    void ReloadRSS();
    void sbtnReloadClick();
    void sbtnPlayClick();
    void sbtnDownloadClick();
    void sbtnCopyURLClick();
    void PlayFile(const QByteArray &path);
    // Today's episode in one step: the tray item, the command line and the desktop entry.
    void PlayLatest();
    // A file named on the command line or by the desktop.
    void PlayLocalFile(const QString &path);
    void ShowFindDay();
    void ShowOptions();
    void sbtnOptionsClick();
    void pmnuOptionsClick();
    void pmnuTitleClick();
    void pmnuExitClick();
    void sbtnOrloHomepageClick();
    void lblHomepageClick();

    // The settings file: the pending notice of the start, and the end's save.
    void LoadSettings();
    void SaveSettings();

    // The player row's context menu and the tray's "재생" submenu, brought up to date.
    void updatePlaybackMenu();

    // Taskbar button and tray icon.
    void ApplyTaskbar();
    void ApplyTray();
    void AppMinimize();
    // As the tray's title item does, then to the front also when the window was only covered:
    // for a second start of the program and the desktop's raise request.
    void BringToFront();
    // The program is told to stop (a signal, the end of the session): ends as a confirmed close
    // does, without the question and without any later box.
    void EndQuietly();
    // Once the close was confirmed or the program told to stop.
    bool closeConfirmed() const { return closeConfirmed_; }

    // What the window shows, to read.
    EpisodeSession &session() const { return episodes_; }
    PlaybackSession &playback() const { return playback_; }
    const Settings &settings() const;
    const RSSItems &episodes() const;
    std::optional<int> selectedIndex() const;
    const QString &appTitle() const { return appTitle_; }
    const QString &appVersion() const { return appVersion_; }
    // The player row's widgets and their handlers.
    PlayerControl &playerControl() const { return *playerRow_; }

signals:
    // The close was confirmed or the program told to stop: the event loop is to be left.
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // WindowCommands: what the declared commands ask of a window.
    void reloadFromUser() override { sbtnReloadClick(); }
    void showFindDay() override { ShowFindDay(); }
    void showOptions() override { ShowOptions(); }
    void showWindow() override { pmnuTitleClick(); }
    void askToQuit() override { pmnuExitClick(); }
    std::optional<int> askNumber(const QString &text, int value, int min, int max) override;

    void buildControls();
    void bindSessions();
    // Tab order, shortcuts and the names screen readers use; after buildControls.
    void buildKeys();
    void buildMenus();
    void fillMenu(QMenu *menu, std::span<const CommandId> items);
    // The downloaded episodes' submenu, made anew each time it opens.
    void fillDownloadedMenu();
    QAction *commandAction(CommandId id);
    void runCommand(CommandId id);
    // The tray icon's tooltip (what plays, the time, the speed, the sleep time) and the sleep
    // time in the player row's.
    void showPlaying();
    void PlaceWindow(bool feedLoaded);
    // The frame the window manager will put around the window, before its first map.
    QMarginsF expectedFrame();
    // A stored frame corner, or a place near it where the user can reach the title bar: a
    // screen of the last run may be gone.
    QPoint reachablePlace(QPoint stored);
    // The settings and the window's place into the file, atomically; a failure is reported.
    // Nothing is written in a run whose start could not read the file (the session's rule).
    void writeSettings();
    // The end after a Yes or a quiet end, once: the transfer stops, the icon goes.
    void EndProgram();
    // Runs an event handler and shows any error it raises in the error report.
    void guarded(const std::function<void()> &handler);
    // True when minimising may hide the window: some icon is left to bring it back.
    bool canHideOnMinimize() const;

    QString appTitle_;
    QString appVersion_;
    EpisodeSession &episodes_;
    PlaybackSession &playback_;
    Prompts &prompts_;
    std::function<bool()> trayAvailable_;
    std::optional<QString> settingsNotice_;
    CommandTarget commandTarget_;

    // Each control, menu, action and owned window below has its name here as its object name,
    // which GUI tests find it by.
    SpeedButton *sbtnReload = nullptr;
    QComboBox *cmbList = nullptr;
    SpeedButton *sbtnPlay = nullptr;
    SpeedButton *sbtnDownload = nullptr;
    SpeedButton *sbtnCopyURL = nullptr;
    SpeedButton *sbtnOpen = nullptr;
    SpeedButton *sbtnStart = nullptr;
    SpeedButton *sbtnStop = nullptr;
    SeekBar *prgPlay = nullptr;
    QLabel *lblTimePlay = nullptr;
    QLabel *lblTimeFull = nullptr;
    LinkLabel *lblHomepage = nullptr;
    SpeedButton *sbtnOptions = nullptr;
    SpeedButton *sbtnOrloHomepage = nullptr;

    PlayerControl *playerRow_ = nullptr;
    QSystemTrayIcon *TrayIcon = nullptr; // made when the tray is first shown
    QMenu *popTray = nullptr;
    QMenu *popPlayback = nullptr;  // the tray's "재생" submenu
    QMenu *popPlayerRow = nullptr; // the player row's: the same items and the download folder
    QMenu *pmnuSpeed = nullptr;    // the speed steps
    QMenu *pmnuVolume = nullptr;
    QMenu *popDownloaded = nullptr; // "내려받은 방송", in the player row's menu and the tray's
    QMenu *pmnuSleep = nullptr;     // "취침 예약"
    QMenu *pmnuWatch = nullptr;     // "새 방송 확인"
    QMenu *pmnuSkipIntro = nullptr; // "처음 N초 건너뛰기"
    SleepTimer *sleep_ = nullptr;
    QString trayTip_; // as last given to the icon: the same text is not sent again
    // One action per command, shared by every menu that shows it.
    std::vector<std::pair<CommandId, QAction *>> actions_;

    TfrmOptions *frmOptions = nullptr;   // made at its first showing (optionsDialog)
    FindDayDialog *frmFindDay = nullptr; // made at its first showing

    bool closeConfirmed_ = false;
    bool optionsOpen_ = false;
    bool quietEnd_ = false;
    // After a failed start-up feed: the corner shown instead of the stored place. None where
    // the compositor places the window: the stored place is written back wherever it is.
    struct KeptPlace
    {
        std::optional<QPoint> shownAt;
        QPoint stored;
    };
    std::optional<KeptPlace> keptPlace_;
    bool ended_ = false;
};

} // namespace morvane

#pragma once

#include "feed/rss_item.h"
#include "settings/settings.h"
#include "window/link_label.h"
#include "window/speed_button.h"

#include <QMarginsF>
#include <QPoint>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QSystemTrayIcon;
class QToolButton;

namespace morvane {

class HttpClient;
class MediaPlayer;
class PlayerControl;
class PositionStore;
class SoundStore;
class FindDayDialog;
class FolderOpener;
class Prompts;
class SeekBar;
class TfrmDownload;
class TfrmOptions;

// The main window: the feed row, the player row and the links row; it owns the settings, the
// episode list and the shared HTTP client's use. The download window and the options dialog are
// created after it and attached.
class TfrmMain : public QWidget
{
    Q_OBJECT
public:
    struct Deps
    {
        QString exePath;
        // Empty: beside the executable, as a portable copy keeps them.
        QString iniPath;
        QString defaultSavePath;
        HttpClient *http = nullptr;
        Prompts *prompts = nullptr;
        morvane::MediaPlayer *player = nullptr;
        QString stateFolder; // where listening positions are kept; empty keeps none
        // Whether the desktop has a system tray; empty asks Qt. Tests stand in a tray with it.
        std::function<bool()> trayAvailable;
    };

    explicit TfrmMain(const Deps &deps, QWidget *parent = nullptr);
    ~TfrmMain() override;

    void attachDownloadWindow(TfrmDownload *download);
    // The options dialog, made at its first showing: no run pays for it before then.
    TfrmOptions &optionsDialog();

    // The feed fetched while the windows were built: the first ReloadRSS asks it once. It fills
    // `items` (or raises the load's error) and returns true when it fetched `url` with
    // `urlFormat`; false leaves the load to the window.
    using FirstFeed =
        std::function<bool(const QString &url, const QString &urlFormat, RSSItems &items)>;
    void setFirstFeed(FirstFeed firstFeed) { firstFeed_ = std::move(firstFeed); }

    // Start-up, once, before the window is first shown.
    void FormCreate();

    // Feed.
    void ReloadRSS();
    void sbtnReloadClick();

    // Settings file.
    QString settingsPath() const;
    void LoadSettings();
    void SaveSettings();

    // Playback.
    void PlayFile(const QByteArray &path);
    void sbtnPlayClick();

    // The player row's context menu, also the tray's "재생" submenu; its items are the
    // handlers of the player row.
    void updatePlaybackMenu();
    // The open episode's place in the list (none when what is open is no listed episode), and
    // its neighbours, opened and played as the play button does: the next is the one below
    // (older), the previous the one above (newer).
    std::optional<int> openEpisodeIndex() const;
    bool hasNextEpisode() const;
    bool hasPreviousEpisode() const;
    void PlayNextEpisode();
    void PlayPreviousEpisode();

    // An open asked for by a key or by the desktop's media controls while the one transfer runs:
    // the back end's open could wait many seconds inside the transfer's own event pump, so it is
    // refused, with a message unless `quietly`. True when refused.
    bool refuseOpenWhileDownloading(bool quietly);

    // Download and copy commands.
    void sbtnDownloadClick();
    void sbtnCopyURLClick();

    // What the play, download and copy buttons do once they have an address; the day dialog
    // uses them too. A download first asks refuseWhileDownloading(). `title` names what plays.
    void PlayAddress(const QString &address, const QString &title);
    void DownloadAddress(const QString &address);
    void CopyAddress(const QString &address);
    // The download folder (the settings' save path) in the desktop's file manager.
    void OpenDownloadFolder();
    // A folder in the desktop's file manager; a message names it when that fails.
    void OpenFolder(const QString &folder);

    // Any day's episode from the address template.
    void ShowFindDay();

    // Options.
    void ShowOptions();
    void sbtnOptionsClick();
    void pmnuOptionsClick();

    // Taskbar button and tray icon.
    void ApplyTaskbar();
    void ApplyTray();
    void AppMinimize();
    void pmnuTitleClick();
    void pmnuExitClick();
    // As the tray's title item does, then to the front also when the window was only covered:
    // for a second start of the program and the desktop's raise request.
    void BringToFront();
    // The program is told to stop (a signal, the end of the session): ends as a confirmed close
    // does, without the question and without any later box.
    void EndQuietly();

    // Links.
    void sbtnOrloHomepageClick();
    void lblHomepageClick();

    // The selected episode's index, when it is a valid index into episodes().
    std::optional<int> selectedIndex() const;

    // What the window holds, to read: the settings in force, the episodes listed, the titles.
    const morvane::Settings &settings() const { return Settings; }
    const RSSItems &episodes() const { return rssItems; }
    const QString &appTitle() const { return appTitle_; }
    const QString &appVersion() const { return appVersion_; }
    // The player row and the back end it drives, for the desktop's media controls.
    PlayerControl &playerControl() const { return *player; }
    morvane::MediaPlayer &mediaPlayer() const { return MediaPlayer; }

    // Called once the close was confirmed or the program told to stop; it leaves the event
    // loop. closeConfirmed() holds from then on.
    void setOnClosed(std::function<void()> onClosed) { onClosed_ = std::move(onClosed); }
    bool closeConfirmed() const { return closeConfirmed_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildControls();
    void buildFindDay();
    void buildTrayDownloadFolder();
    // Tab order, shortcuts and the names screen readers use; after buildControls.
    void buildKeys();
    void buildPlayback();
    void showSpeed(); // in the tray icon's tooltip, when it is not 1.0
    void playEpisodeAt(int index);
    void PlaceWindow(bool feedLoaded);
    // The frame the window manager will put around the window, before its first map.
    QMarginsF expectedFrame();
    // A stored frame corner, or a place near it where the user can reach the title bar: a
    // screen of the last run may be gone.
    QPoint reachablePlace(QPoint stored);
    // The settings and the window's place into the file, atomically; a failure is reported.
    // Nothing is written in a run whose start could not read the file.
    void writeSettings();
    // The end after a Yes or a quiet end, once: the transfer stops, the icon goes.
    void EndProgram();

    // The selected episode's address; without a valid selection shows `refusal` and gives none.
    std::optional<QString> selectedAddress(const QString &refusal);
    // The address check before streaming or downloading: a HEAD request, its failure shown.
    bool addressAnswers(const QString &address);
    // The HEAD request alone: the failure's text, none when the address answers.
    std::optional<QString> headFailure(const QString &address);
    // While the one transfer runs: says so and returns true.
    bool refuseWhileDownloading();
    // Runs an event handler and shows any error it raises in the error report.
    void guarded(const std::function<void()> &handler);
    // True when minimising may hide the window: some icon is left to bring it back.
    bool canHideOnMinimize() const;

    QString appTitle_;
    QString appVersion_;
    morvane::Settings Settings;
    RSSItems rssItems;

    HttpClient &IdHTTP;
    Prompts &prompts;
    morvane::MediaPlayer &MediaPlayer;
    std::function<bool()> trayAvailable_;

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

    PlayerControl *player = nullptr;
    QSystemTrayIcon *TrayIcon = nullptr; // made when the tray is first shown
    QMenu *popTray = nullptr;
    QAction *pmnuTitle = nullptr;
    QAction *pmnuOptions = nullptr;
    QAction *pmnuFindDay = nullptr;
    QAction *pmnuDownloadFolder = nullptr;
    QAction *pmnuExit = nullptr;
    QMenu *popPlayback = nullptr;
    QMenu *popPlayerRow = nullptr; // the player row's: popPlayback's items and the download folder
    QMenu *pmnuSpeed = nullptr;
    QMenu *pmnuVolume = nullptr;
    QAction *pmnuResume = nullptr;
    QAction *pmnuPrevious = nullptr;
    QAction *pmnuNext = nullptr;

    TfrmDownload *frmDownload = nullptr;
    TfrmOptions *frmOptions = nullptr; // made at its first showing (optionsDialog)
    FindDayDialog *frmFindDay = nullptr; // made at its first showing
    FolderOpener *folderOpener = nullptr;

    bool closeConfirmed_ = false;
    std::function<void()> onClosed_;

    QString iniPath_;
    QString defaultSavePath_;
    FirstFeed firstFeed_;
    std::unique_ptr<PositionStore> positions_;
    std::unique_ptr<SoundStore> sound_;
    bool optionsOpen_ = false;
    bool quietEnd_ = false;
    // The settings file was there but could not be read: it is left as it is for the run.
    bool settingsUnread_ = false;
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

#pragma once

#include "feed/rss_item.h"
#include "settings/settings.h"

#include <QDate>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace morvane {

class DownloadJob;
class HttpClient;
class PlaybackSession;
class Prompts;

// The listener's show: the settings in force, the episode list and its selection, the address
// check and the play, download and copy commands for the selected episode or any address. The
// main window, the day dialog, the tray, the keys and the desktop's media controls give their
// commands here; what the desktop offers (the clipboard, the file manager) comes in as seams.
class EpisodeSession : public QObject
{
    Q_OBJECT
public:
    struct Deps
    {
        Settings settings; // as read from the file at the start, once
        QString iniPath;
        QString defaultSavePath; // the download folder until the user picks one
        HttpClient *http = nullptr;
        Prompts *prompts = nullptr;
        PlaybackSession *playback = nullptr;
        DownloadJob *download = nullptr;
        // What reading the settings file at the start had to say: the file was there but could
        // not be read, and nothing is saved over it in this run.
        bool settingsUnread = false;
        std::function<void(const QString &text)> setClipboard;
        // Shows a folder in the file manager; `failed` gets the reason, perhaps later.
        std::function<void(const QString &folder, std::function<void(const QString &)> failed)>
            openFolder;
    };

    explicit EpisodeSession(Deps deps, QObject *parent = nullptr);

    const Settings &settings() const { return settings_; }
    // Changed by the options dialog; the caller saves.
    Settings &settings() { return settings_; }
    const QString &settingsPath() const { return iniPath_; }
    const QString &defaultSavePath() const { return defaultSavePath_; }
    // The settings into the file with the window's frame corner, atomically: the failure's text.
    // Nothing is written in a run whose start could not read the file.
    std::optional<QString> saveSettings(int top, int left) const;
    // The listener's [Listen] choices, in force at once and written to the file in their own
    // section (nothing is written in a run whose start could not read the file); a failed write
    // is shown, and the choices last for this run.
    void setListenSettings(const ListenSettings &listen);
    // The file could not be read at the start: nothing is written over it in this run.
    bool settingsUnread() const { return settingsUnread_; }

    // The feed fetched while the windows were built: the first reload asks it once. It fills
    // `items` (or raises the load's error) and returns true when it fetched `url` with
    // `urlFormat`; false leaves the load to the session.
    using FirstFeed =
        std::function<bool(const QString &url, const QString &urlFormat, RSSItems &items)>;
    void setFirstFeed(FirstFeed firstFeed) { firstFeed_ = std::move(firstFeed); }

    // Loads the feed anew; the selection is cleared first. A failure raises the load's error and
    // leaves the list empty (the records of the last good load stay for what plays).
    void reload();
    const RSSItems &episodes() const { return episodes_; }
    // A list fetched elsewhere (the watch for a new episode), shown as a reload's would be.
    // Only while nothing is selected: a selection would lose its episode.
    bool showFetchedEpisodes(RSSItems items);
    // The episodes the list shows: none after a failed reload.
    bool listed() const { return listed_; }

    std::optional<int> selectedIndex() const;
    // -1 clears the selection; an index outside the list does too.
    void select(int index);
    // The newest episode: the latest date in the titles, the first such item on a tie; without
    // any date, the first item. None for an empty list.
    std::optional<int> newestIndex() const;

    // Each command shows its own refusal or failure; none raises but a reload.
    void playSelected();
    void downloadSelected();
    void copySelected();
    // What the commands do once they have an address; the day dialog uses them too. `title`
    // names what plays.
    void playAddress(const QString &address, const QString &title);
    void downloadAddress(const QString &address);
    void copyAddress(const QString &address);
    // A file on disk, named by its file name.
    void playFile(const QByteArray &path);
    void openDownloadFolder();
    // A folder in the file manager; a message names it and the reason when that fails.
    void openFolder(const QString &folder);
    // While the one transfer runs: says so and returns true.
    bool refuseWhileDownloading();
    // An open asked for by a key, a menu item or the desktop's media controls while the one
    // transfer runs: the back end's open could wait many seconds inside the transfer's own event
    // pump, so it is refused, with a message unless `quietly`. True when refused.
    bool refuseOpenWhileDownloading(bool quietly);
    // The HEAD request alone: how it failed, none when the address answers.
    struct HeadFailure
    {
        QString text;
        bool answered = false; // the server answered, with a status outside 2xx
    };
    std::optional<HeadFailure> headFailure(const QString &address);

    // Any day's episode from the template in force.
    QString dayAddress(QDate day) const;

    // The open episode's place in the list (none when what is open is no listed episode) and
    // its neighbours: the next is the one below (older), the previous the one above (newer);
    // each is selected and played as the play command does.
    std::optional<int> openEpisodeIndex() const;
    bool hasNextEpisode() const;
    bool hasPreviousEpisode() const;
    void playNextEpisode();
    void playPreviousEpisode();

    // The one download, which the download window shows.
    DownloadJob &download() const { return download_; }

    // The window that owns the save dialog; none gives it no owner.
    void setDialogParent(QWidget *parent) { dialogParent_ = parent; }

signals:
    void reloadStarted();    // the list is cleared
    void loading(bool busy); // around a fetch that makes the user wait
    void episodesChanged();  // a reload filled the list
    void firstFeedArrived(); // once, after the first reload that filled the list
    void selectionChanged(int index);
    // A file opened to play, named by its file name (the window's caption shows it).
    void filePlaying(const QString &fileName);
    void listenSettingsChanged();

private:
    std::optional<QString> selectedAddress(const QString &refusal);
    // The address check before streaming or downloading, its failure shown.
    bool addressAnswers(const QString &address);

    Settings settings_;
    QString iniPath_;
    QString defaultSavePath_;
    HttpClient &http_;
    Prompts &prompts_;
    PlaybackSession &playback_;
    DownloadJob &download_;
    bool settingsUnread_;
    std::function<void(const QString &)> setClipboard_;
    std::function<void(const QString &, std::function<void(const QString &)>)> openFolder_;
    QWidget *dialogParent_ = nullptr;
    FirstFeed firstFeed_;
    RSSItems episodes_;
    bool listed_ = false;
    bool firstArrived_ = false;
    int selected_ = -1;
};

} // namespace morvane

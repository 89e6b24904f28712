#pragma once

#include "feed/rss_item.h"
#include "settings/settings.h"

#include <QDate>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace morvane {

class DownloadJob;
class DownloadedIndex;
class HeardStore;
class HttpClient;
class PositionStore;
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
        // The listener's marks, each optional: the kept places, the episodes heard, which file
        // holds which episode.
        PositionStore *positions = nullptr;
        HeardStore *heard = nullptr;
        DownloadedIndex *downloads = nullptr;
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
    // The newest episode selected and played as the play command does; an empty or unloaded
    // list says so.
    void playNewest();
    // The desktop's Play with nothing open: the selected episode, else the newest.
    void playSelectedOrNewest();

    // What the list tells of an episode, known by its address.
    struct Mark
    {
        std::optional<int> placeMs; // a kept place
        bool heard = false;         // played to within its last 30 s
        bool downloaded = false;    // a file for it is in the download folder
        bool any() const { return placeMs || heard || downloaded; }
    };
    Mark markOf(int index) const;
    // Some episode may carry a mark: something was kept, heard or downloaded.
    bool hasMarks() const
    {
        return !places_.isEmpty() || !heardSet_.isEmpty() || !downloadedSet_.isEmpty() ||
               !folderNames_.isEmpty();
    }
    // "00:10:28에서 멈춤, 다 들음, 내려받음"; empty for no mark.
    static QString MarkText(const Mark &mark);
    // The marks read anew: the stores and the download folder, once (every reload does this).
    void refreshMarks();
    // The open episode's place and heard state forgotten, else the selected one's.
    bool hasClearableMark() const;
    void clearMark();

    // The downloaded episodes whose files are there, newest first, at most `limit`.
    struct Downloaded
    {
        QString address;
        QString path;
        QString title;
    };
    std::vector<Downloaded> downloadedEpisodes(int limit) const;
    // A file as a downloaded episode: its title, and its place and heard state shared with the
    // address; any other file under its own name.
    void playDownloaded(const QString &path);
    // A file named by the user (the command line, the desktop): refused with a message when it
    // is not there or no sound file.
    void playLocalFile(const QString &path);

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
    // A mark of some episode changed (a place kept, an episode heard, a file downloaded).
    void marksChanged();
    void listenSettingsChanged();

private:
    std::optional<QString> selectedAddress(const QString &refusal);
    // The address check before streaming or downloading, its failure shown.
    bool addressAnswers(const QString &address);
    QString keyOf(int index) const;
    // The listed episode with this address, or with this file name in the download folder.
    std::optional<int> episodeWithAddress(const QString &address) const;
    std::optional<int> episodeForFile(const QString &path) const;
    void placeChanged(const QString &key);
    void heardToEnd(const QString &key);
    void downloadEnded(bool ok, const QString &path);
    bool inDownloadFolder(const QString &path) const;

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
    PositionStore *positions_;
    HeardStore *heard_;
    DownloadedIndex *downloads_;
    // The marks as last read, by address; the folder's file names, read once per reload.
    QHash<QString, int> places_;
    QSet<QString> heardSet_;
    QSet<QString> downloadedSet_;
    QSet<QString> folderNames_;
};

} // namespace morvane

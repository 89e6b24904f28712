/*
 * Holds the episode list and its selection, and carries out the commands on episodes: play,
 * download, copy, clear a mark. A command on a row goes through the selected index, which counts
 * only while listed_ is set, then asks the server for the address before the player or the
 * download job gets it. The marks on the rows come from in-memory copies that refreshMarks() fills
 * from the stores and the download folder; signals from the player and the download job then
 * update single entries. A download runs inside its command and handles events meanwhile, so other
 * commands can arrive before it returns.
 */
#include "session/episode_session.h"

#include "feed/feed_loader.h"
#include "feed/title_date.h"
#include "platform/error.h"
#include "platform/file_names.h"
#include "platform/free_memory.h"
#include "platform/http_client.h"
#include "platform/prompts.h"
#include "platform/text_codec.h"
#include "player/play_time.h"
#include "player/position_store.h"
#include "session/download_job.h"
#include "session/downloaded_index.h"
#include "session/heard_store.h"
#include "session/playback_session.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <tuple>
#include <utility>

namespace morvane {

namespace {

// The file name after the last path delimiter. Only Windows has "\\" and a drive's ":" for
// one; elsewhere both are ordinary letters of a name ("orlo: 0421.mp3").
QString fileNameOf(const QString &path)
{
#ifdef Q_OS_WIN
    qsizetype cut = -1;
    for (QChar delimiter : {u'\\', u':', u'/'})
        cut = std::max(cut, path.lastIndexOf(delimiter));
#else
    const qsizetype cut = path.lastIndexOf(u'/');
#endif
    // With no delimiter cut is -1, and mid(0) gives the whole text back.
    return path.mid(cut + 1);
}

} // namespace

// http, prompts, playback and download are dereferenced here and kept as references, so they must
// be set and outlive the session. The three stores and the two callbacks may be empty; each use
// tests them first.
EpisodeSession::EpisodeSession(Deps deps, QObject *parent)
    : QObject(parent), settings_(std::move(deps.settings)), iniPath_(std::move(deps.iniPath)),
      defaultSavePath_(std::move(deps.defaultSavePath)), http_(*deps.http), prompts_(*deps.prompts),
      playback_(*deps.playback), download_(*deps.download), settingsUnread_(deps.settingsUnread),
      setClipboard_(std::move(deps.setClipboard)), openFolder_(std::move(deps.openFolder)),
      positions_(deps.positions), heard_(deps.heard), downloads_(deps.downloads)
{
    connect(&playback_, &PlaybackSession::placeChanged, this, &EpisodeSession::placeChanged);
    connect(&playback_, &PlaybackSession::heardToEnd, this, &EpisodeSession::heardToEnd);
    connect(&download_, &DownloadJob::ended, this,
            [this](bool ok, const QString &path, const QString &) { downloadEnded(ok, path); });
}

std::optional<QString> EpisodeSession::saveSettings(int top, int left) const
{
    // What the file held was not seen: the ten keys written now would put defaults over it.
    // Choices made in the options dialog last for this run only, as the notice at start said.
    if (settingsUnread_)
        return std::nullopt;
    return SaveSettings(settings_, iniPath_, top, left);
}

void EpisodeSession::setListenSettings(const ListenSettings &listen)
{
    const ListenSettings before = std::exchange(settings_.listen, listen);
    if (before == listen)
        return;
    // Announced before saving, so the new choice applies in this run even when the file cannot be
    // written.
    emit listenSettingsChanged();
    if (settingsUnread_)
        return;
    if (const std::optional<QString> failed = SaveListenSettings(listen, before, iniPath_))
        prompts_.showMessage(QStringLiteral("설정 파일을 저장하지 못했습니다.\n\n%1").arg(*failed));
}

bool EpisodeSession::showFetchedEpisodes(RSSItems items)
{
    // A list fetched elsewhere does not replace the current one under a selection: selected_ is an
    // index and could then mean another episode. An empty fetch also leaves the old list standing.
    // False tells the caller that nothing was taken.
    if (selectedIndex() || items.empty())
        return false;
    episodes_ = std::move(items);
    listed_ = true;
    selected_ = -1;
    emit episodesChanged();
    // The exchange makes this a one-time signal, whichever of this method and reload() brings the
    // first list.
    if (!std::exchange(firstArrived_, true))
        emit firstFeedArrived();
    QTimer::singleShot(0, &ReturnFreedMemory);
    return true;
}

void EpisodeSession::reload()
{
    // Once the list shows (at the start, once the window does), whether the load worked or not.
    const auto freed = qScopeGuard([] { QTimer::singleShot(0, &ReturnFreedMemory); });
    select(-1);
    // Until this is set again, selectedIndex() and newestIndex() give none and select() accepts no
    // row, so a command on the selection cannot use rows that are being replaced.
    listed_ = false;
    emit reloadStarted();
    // The first load takes what the start-up worker fetched while the windows were built. No
    // window shows yet then, so nobody waits for it either.
    const FirstFeed first = std::exchange(firstFeed_, {});
    // The exchange above emptied firstFeed_, so it is tried on one reload only. Without it, or
    // when it returns false, the list is loaded here between loading(true) and loading(false).
    if (!first || !first(settings_.rssUrl, settings_.urlFormat, episodes_)) {
        emit loading(true);
        // A guard, so that loading(false) follows even if the load leaves by an exception.
        const auto done = qScopeGuard([this] { emit loading(false); });
        LoadRSS(settings_.rssUrl, settings_.urlFormat, http_, episodes_);
    }
    // Before episodesChanged(), so a view that rebuilds its rows on that signal reads marks that
    // are already fresh.
    refreshMarks();
    listed_ = true;
    emit episodesChanged();
    if (!std::exchange(firstArrived_, true))
        emit firstFeedArrived();
}

// A value given here is a valid index into episodes_, and callers use it without another check.
std::optional<int> EpisodeSession::selectedIndex() const
{
    if (!listed_ || selected_ < 0 || static_cast<std::size_t>(selected_) >= episodes_.size())
        return std::nullopt;
    return selected_;
}

void EpisodeSession::select(int index)
{
    // Any index outside the list becomes -1, the single value for "nothing selected", so the
    // comparison below also keeps a repeated clearing from sending a signal.
    if (index < 0 || !listed_ || static_cast<std::size_t>(index) >= episodes_.size())
        index = -1;
    if (index == selected_)
        return;
    selected_ = index;
    emit selectionChanged(index);
}

std::optional<int> EpisodeSession::newestIndex() const
{
    if (!listed_ || episodes_.empty())
        return std::nullopt;
    int newest = 0;
    // The order of the list is not relied on. Year, month and day are compared in that order, so
    // (2024, 1, 2) beats (2023, 12, 31); the strict comparison keeps the first row among equal
    // dates.
    for (std::size_t i = 1; i < episodes_.size(); ++i) {
        const RSSItem &a = episodes_[i];
        const RSSItem &b = episodes_[static_cast<std::size_t>(newest)];
        if (std::tie(a.year, a.month, a.day) > std::tie(b.year, b.month, b.day))
            newest = static_cast<int>(i);
    }
    return newest;
}

void EpisodeSession::playNewest()
{
    const std::optional<int> newest = newestIndex();
    if (!newest) {
        prompts_.showMessage(QStringLiteral("방송 목록이 비어 있어 최신 방송을 들을 수 없습니다."));
        return;
    }
    // Selected first, so the window shows what plays and the play command does the rest.
    select(*newest);
    playSelected();
}

void EpisodeSession::playSelectedOrNewest()
{
    if (selectedIndex())
        playSelected();
    else
        playNewest();
}

// The address as text is the key of the places, the heard marks and the recorded downloads. The
// index is not checked here, so the caller must pass one inside the list.
QString EpisodeSession::keyOf(int index) const
{
    return FromAnsi(episodes_[static_cast<std::size_t>(index)].mp3Url);
}

EpisodeSession::Mark EpisodeSession::markOf(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= episodes_.size() || !hasMarks())
        return {};
    const QString key = keyOf(index);
    Mark mark;
    if (const auto at = places_.constFind(key); at != places_.cend())
        mark.placeMs = *at;
    mark.heard = heardSet_.contains(key);
    // Two ways to count as downloaded: the address was recorded, or the download folder holds a
    // file named like the address's last part. An address ending in "/0421.mp3" matches the file
    // "0421.mp3".
    mark.downloaded =
        downloadedSet_.contains(key) || folderNames_.contains(key.mid(key.lastIndexOf(u'/') + 1));
    return mark;
}

QString EpisodeSession::MarkText(const Mark &mark)
{
    QStringList parts;
    if (mark.placeMs)
        parts << QStringLiteral("%1에서 멈춤").arg(FormatPlayTime(*mark.placeMs));
    if (mark.heard)
        parts << QStringLiteral("다 들음");
    if (mark.downloaded)
        parts << QStringLiteral("내려받음");
    return parts.join(QStringLiteral(", "));
}

void EpisodeSession::refreshMarks()
{
    places_.clear();
    if (positions_)
        for (const PositionStore::Entry &e : positions_->entries())
            places_.insert(e.medium, e.ms);
    heardSet_ = heard_ ? heard_->heard() : QSet<QString>();
    // The folder is listed once here; a row only looks its file name up.
    folderNames_.clear();
    const QDir folder(settings_.savePath);
    // An empty path is left out because QDir takes it for the current directory, whose files have
    // nothing to do with the downloads.
    if (!settings_.savePath.isEmpty())
        for (const QString &name : folder.entryList(
                 {QStringLiteral("*.mp3"), QStringLiteral("*.MP3")}, QDir::Files | QDir::Readable))
            folderNames_.insert(name);
    downloadedSet_.clear();
    // A record gives a mark only while its file exists. One inside the download folder is looked
    // up in the listing made above, so only files elsewhere cost a disk check each. This must
    // therefore come after folderNames_ is filled.
    if (downloads_)
        for (const DownloadedIndex::Entry &e : downloads_->entries())
            if (inDownloadFolder(e.path) ? folderNames_.contains(QFileInfo(e.path).fileName())
                                         : QFileInfo(e.path).isFile())
                downloadedSet_.insert(e.address);
    emit marksChanged();
}

bool EpisodeSession::inDownloadFolder(const QString &path) const
{
    // Only files directly in the folder count; one in a subfolder has another absolutePath().
    // Cleaning both sides makes "/a/b/" and "/a/b" equal, but links are not resolved, and a
    // relative savePath matches nothing.
    return !settings_.savePath.isEmpty() &&
           QDir::cleanPath(QFileInfo(path).absolutePath()) == QDir::cleanPath(settings_.savePath);
}

void EpisodeSession::placeChanged(const QString &key)
{
    if (!positions_)
        return;
    // The store is asked for this one key instead of refilling every mark; when it holds no
    // position any more, the mark goes too.
    if (const std::optional<int> at = positions_->position(key))
        places_.insert(key, *at);
    else
        places_.remove(key);
    emit marksChanged();
}

void EpisodeSession::heardToEnd(const QString &key)
{
    // The end is announced with each notification while the player stands there.
    if (heardSet_.contains(key))
        return;
    if (heard_)
        heard_->markHeard(key);
    // Set even without a store, so the mark shows until the next refreshMarks(), and the check
    // above stops repeated announcements from writing again.
    heardSet_.insert(key);
    emit marksChanged();
}

void EpisodeSession::downloadEnded(bool ok, const QString &path)
{
    if (!ok)
        return;
    const QString address = download_.url();
    // The title is looked up when the download ends. If the list no longer holds the address, the
    // record gets an empty title, and playDownloaded() searches the list again when the file is
    // played.
    const std::optional<int> listed = episodeWithAddress(address);
    const QString title =
        listed ? FromAnsi(episodes_[static_cast<std::size_t>(*listed)].title) : QString();
    // Made absolute because record() refuses a relative path and forPath() is later asked with an
    // absolute one.
    if (downloads_)
        downloads_->record({address, QFileInfo(path).absoluteFilePath(), title});
    downloadedSet_.insert(address);
    if (inDownloadFolder(path))
        folderNames_.insert(QFileInfo(path).fileName());
    emit marksChanged();
}

std::optional<int> EpisodeSession::episodeWithAddress(const QString &address) const
{
    // Converted once, so the loop compares bytes and need not turn each listed address into text.
    const QByteArray wanted = ToAnsi(address);
    for (std::size_t i = 0; i < episodes_.size(); ++i)
        if (episodes_[i].mp3Url == wanted)
            return static_cast<int>(i);
    return std::nullopt;
}

std::optional<int> EpisodeSession::episodeForFile(const QString &path) const
{
    if (!inDownloadFolder(path))
        return std::nullopt;
    const QString name = QFileInfo(path).fileName();
    // Works for a file that kept the name downloadAddress() offered, the part after the last
    // slash. A renamed file finds nothing here, and among addresses with the same last part the
    // first row wins.
    for (std::size_t i = 0; i < episodes_.size(); ++i) {
        const QByteArray &url = episodes_[i].mp3Url;
        if (FromAnsi(url.mid(url.lastIndexOf('/') + 1)) == name)
            return static_cast<int>(i);
    }
    return std::nullopt;
}

bool EpisodeSession::hasClearableMark() const
{
    // A key from the player goes before the selected row. clearMark() picks its key in the same
    // way; the two must stay alike, or the command would be enabled for one episode and clear
    // another.
    QString key = playback_.placeKey();
    if (key.isEmpty()) {
        const std::optional<int> i = selectedIndex();
        if (!i)
            return false;
        key = keyOf(*i);
    }
    return places_.contains(key) || heardSet_.contains(key);
}

void EpisodeSession::clearMark()
{
    QString key = playback_.placeKey();
    if (key.isEmpty()) {
        const std::optional<int> i = selectedIndex();
        if (!i)
            return;
        key = keyOf(*i);
    }
    if (positions_)
        positions_->forget(key);
    if (heard_)
        heard_->forget(key);
    // The copies lose the key along with the stores, so no refreshMarks() is needed. The
    // downloaded mark stays, since the file is still there.
    places_.remove(key);
    heardSet_.remove(key);
    emit marksChanged();
}

std::vector<EpisodeSession::Downloaded> EpisodeSession::downloadedEpisodes(int limit) const
{
    std::vector<Downloaded> out;
    QSet<QString> seen;
    const auto add = [&](const QString &address, const QString &path, const QString &title) {
        // One entry per address, and the first existing file wins, so the order of the calls below
        // matters. A missing file does not mark its address as seen, which lets an older copy or
        // one in the download folder take its place.
        if (seen.contains(address) || !QFileInfo(path).isFile())
            return;
        seen.insert(address);
        out.push_back({address, path, title.isEmpty() ? QFileInfo(path).fileName() : title});
    };
    if (downloads_) {
        const std::vector<DownloadedIndex::Entry> entries = downloads_->entries();
        // From the latest record back, so that of two files for one address the newer download is
        // listed.
        for (auto it = entries.rbegin(); it != entries.rend(); ++it)
            add(it->address, it->path, it->title);
    }
    // Files of listed episodes in the download folder that no download here recorded.
    const QDir folder(settings_.savePath);
    // folderNames_ dates from the last refresh or finished download, so add() still checks that
    // the file exists. Addresses already added from the records are passed over there.
    for (std::size_t i = 0; i < episodes_.size() && !folderNames_.isEmpty(); ++i) {
        const QByteArray &url = episodes_[i].mp3Url;
        const QString name = FromAnsi(url.mid(url.lastIndexOf('/') + 1));
        if (folderNames_.contains(name))
            add(FromAnsi(url), folder.filePath(name), FromAnsi(episodes_[i].title));
    }
    // Newest first by the date in the title; the latest download first among equals.
    std::stable_sort(out.begin(), out.end(), [](const Downloaded &a, const Downloaded &b) {
        const TitleDate da = ParseTitleDate(a.title.toUtf8());
        const TitleDate db = ParseTitleDate(b.title.toUtf8());
        return std::tie(da.year, da.month, da.day) > std::tie(db.year, db.month, db.day);
    });
    // Cut only after sorting; cutting earlier could drop the newest episodes. A negative limit
    // counts as 0 and gives an empty list.
    if (out.size() > static_cast<std::size_t>(std::max(limit, 0)))
        out.resize(static_cast<std::size_t>(std::max(limit, 0)));
    return out;
}

void EpisodeSession::playDownloaded(const QString &path)
{
    const QString name = fileNameOf(path);
    QString title = name;
    QString key = path;
    // The key decides under which episode the place and the heard mark are kept. A record for the
    // path is asked first, then the file name among the listed episodes; a file unknown to both
    // keeps its path as key and its own name as title.
    if (const auto entry =
            downloads_ ? downloads_->forPath(QFileInfo(path).absoluteFilePath()) : std::nullopt) {
        key = entry->address;
        if (!entry->title.isEmpty())
            title = entry->title;
        else if (const auto listed = episodeWithAddress(key))
            title = FromAnsi(episodes_[static_cast<std::size_t>(*listed)].title);
    } else if (const auto listed = episodeForFile(path)) {
        key = keyOf(*listed);
        title = FromAnsi(episodes_[static_cast<std::size_t>(*listed)].title);
    }
    // When the player refuses the file, filePlaying() is not sent, so no listener shows a file
    // that did not open.
    if (!playback_.open(path, title, key))
        return;
    emit filePlaying(name);
    playback_.startPlaying();
}

void EpisodeSession::playLocalFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        prompts_.showMessage(QStringLiteral("재생할 파일이 없습니다.\n\n%1").arg(path));
        return;
    }
    // Anything but a sound file (a folder, a pipe, a text) would only end in the player's error.
    // A pipe is never opened to look at its content: that would wait for a writer.
    if (!info.isFile() ||
        !QMimeDatabase().mimeTypeForFile(info).name().startsWith(QStringLiteral("audio/"))) {
        prompts_.showMessage(
            QStringLiteral("소리 파일이 아니어서 재생할 수 없습니다.\n\n%1").arg(path));
        return;
    }
    // Absolute, because an unknown file is keyed by its path: a relative one would give the same
    // file another key when started from another directory.
    playDownloaded(info.absoluteFilePath());
}

// The shared gate of the commands on the selected row: each caller brings its own refusal text,
// and none is returned only after that text was shown.
std::optional<QString> EpisodeSession::selectedAddress(const QString &refusal)
{
    const auto i = selectedIndex();
    if (!i) {
        prompts_.showMessage(refusal);
        return std::nullopt;
    }
    return FromAnsi(episodes_[static_cast<std::size_t>(*i)].mp3Url);
}

std::optional<EpisodeSession::HeadFailure> EpisodeSession::headFailure(const QString &address)
{
    // The flag in the result separates an answer with an error status (true) from other failures,
    // such as no connection (false). An exception of neither type passes on to the caller.
    try {
        http_.Head(address);
    } catch (const HttpStatusError &e) {
        return HeadFailure{e.message(), true};
    } catch (const Error &e) {
        return HeadFailure{e.message(), false};
    }
    return std::nullopt;
}

bool EpisodeSession::addressAnswers(const QString &address)
{
    // Asked before the player or the save dialog opens, so the user hears of a missing file at
    // once instead of after choosing a name for it.
    const auto failure = headFailure(address);
    if (failure)
        prompts_.showMessage(
            QStringLiteral("인터넷이 연결되지 않았거나 미디어 파일이 존재하지 않습니다.\n\n") +
            address + QStringLiteral("\r\r") + failure->text);
    return !failure;
}

void EpisodeSession::playSelected()
{
    const auto address = selectedAddress(
        QStringLiteral("RSS 정보가 분석되지 않았거나 재생하고자 하는 항목을 선택하지 않았습니다."));
    if (!address)
        return;
    // selectedAddress() gave an address, so a selection exists here and can be dereferenced.
    playAddress(*address, FromAnsi(episodes_[static_cast<std::size_t>(*selectedIndex())].title));
}

void EpisodeSession::playAddress(const QString &address, const QString &title)
{
    if (!addressAnswers(address))
        return;
    // The player streams from the address itself.
    if (!playback_.open(address, title))
        return;
    playback_.startPlaying();
}

void EpisodeSession::playFile(const QByteArray &path)
{
    playDownloaded(FromAnsi(path));
}

bool EpisodeSession::refuseWhileDownloading()
{
    // The one transfer runs inside a download command; a command during it arrives re-entered.
    if (!download_.isRunning())
        return false;
    prompts_.showMessage(QStringLiteral("다운로드가 진행중 입니다."));
    return true;
}

bool EpisodeSession::refuseOpenWhileDownloading(bool quietly)
{
    // True means the file must not be opened, whether or not a message was shown; quietly only
    // holds the message back.
    if (!download_.isRunning())
        return false;
    if (!quietly)
        prompts_.showMessage(QStringLiteral(
            "다운로드가 진행중 입니다.\n\n다운로드가 끝난 뒤에 다시 재생해 주세요."));
    return true;
}

void EpisodeSession::downloadSelected()
{
    // Refused before the address check and the dialogs: DownloadJob::run() gives Failed without a
    // signal while a transfer runs, so a second one would end with no word to the user.
    if (refuseWhileDownloading())
        return;
    const auto selected = selectedAddress(QStringLiteral(
        "RSS 정보가 분석되지 않았거나 다운로드 하고자 하는 항목을 선택하지 않았습니다."));
    if (selected)
        downloadAddress(*selected);
}

void EpisodeSession::downloadAddress(const QString &address)
{
    if (!addressAnswers(address))
        return;
    // Without a slash lastIndexOf() gives -1 and the whole address is offered. Keeping the offered
    // name is what lets episodeForFile() recognise the file later.
    const QString offeredName = address.mid(address.lastIndexOf(u'/') + 1);
    // A fresh home has no download folder yet, and the dialog would open wherever the program
    // was started. Only the folder the program chose itself is made, never a stored one.
    if (settings_.savePath == defaultSavePath_)
        QDir().mkpath(settings_.savePath);
    // "*" and not "*.*": here a name need not hold a dot, and the dialog gives a chosen name the
    // entry's extension, which "*.*" would make a literal "*".
    const QString path = prompts_.saveFileName(dialogParent_, settings_.savePath, offeredName,
                                               QStringLiteral("MP3 Files (*.mp3);;All Files (*)"));
    if (path.isEmpty())
        return;
    const QString displayName = ExtractFileName(path);
    if (displayName.contains(u'*') || displayName.contains(u'?')) {
        prompts_.showMessage(
            QStringLiteral("파일 이름에 *나 ?는 쓸 수 없습니다: %1").arg(displayName));
        return;
    }
    if (QFileInfo(path).isFile() &&
        prompts_.question(
            displayName + QStringLiteral("가 이미 존재합니다. \n\n덮어 쓰시겠습니까?"),
            QStringLiteral("파일 중복"), Prompts::Icon::Question) == Prompts::Answer::No)
        return;
    // Set before the transfer starts, because downloadEnded() runs during it and compares the
    // file's folder with savePath.
    if (settings_.saveLastPath)
        settings_.savePath = ExtractFilePath(path);
    // Returns only when the transfer has ended, with events handled meanwhile. The outcome is not
    // used here, since the job's signals carry it.
    download_.run(address, path);
}

void EpisodeSession::openDownloadFolder()
{
    // As for a download: only the folder the program chose itself is made, never a stored one.
    const QString &folder = settings_.savePath;
    if (folder == defaultSavePath_)
        QDir().mkpath(folder);
    // Tested after the attempt to create it, so this covers both a stored folder that is gone and
    // a default one that could not be made.
    if (!QFileInfo(folder).isDir()) {
        prompts_.showMessage(QStringLiteral("다운로드 폴더가 없습니다.\n\n%1").arg(folder));
        return;
    }
    openFolder(folder);
}

void EpisodeSession::openFolder(const QString &folder)
{
    // The folder is captured by value, so the callback does not depend on the caller's string if
    // the opener reports a failure later. It also captures this, so it must not be called once the
    // session is gone. With no opener set it runs at once, with an empty reason.
    const auto failed = [this, folder](const QString &reason) {
        prompts_.showMessage(
            QStringLiteral("다운로드 폴더를 열지 못했습니다.\n\n%1\n\n%2").arg(folder, reason));
    };
    if (openFolder_)
        openFolder_(folder, failed);
    else
        failed(QString());
}

void EpisodeSession::copySelected()
{
    const auto selected = selectedAddress(
        QStringLiteral("RSS 정보가 분석되지 않았거나 복사하고자 하는 항목을 선택하지 않았습니다."));
    if (selected)
        copyAddress(*selected);
}

void EpisodeSession::copyAddress(const QString &address)
{
    if (setClipboard_)
        setClipboard_(address);
    prompts_.information(address +
                             QStringLiteral("\n\nMP3 다운로드 경로를 클립보드에 복사하였습니다."),
                         QStringLiteral("MP3 다운로드 경로"));
}

QString EpisodeSession::dayAddress(QDate day) const
{
    // Built from the address format alone, without looking at the list; whether that day has an
    // episode shows only when the server is asked.
    return FromAnsi(MakeMp3Url(settings_.urlFormat, day.year(), day.month(), day.day()));
}

std::optional<int> EpisodeSession::openEpisodeIndex() const
{
    if (!playback_.loaded())
        return std::nullopt;
    const QString &medium = playback_.medium();
    // Searches for what the player has loaded, not for the selected row, so next and previous go
    // on from the open episode even after another row was selected. A medium that equals no listed
    // address gives none, which disables both.
    for (std::size_t i = 0; i < episodes_.size(); ++i)
        if (FromAnsi(episodes_[i].mp3Url) == medium)
            return static_cast<int>(i);
    return std::nullopt;
}

bool EpisodeSession::hasNextEpisode() const
{
    const std::optional<int> i = openEpisodeIndex();
    // Next means one row further down the list, whatever the dates. With 5 episodes, index 3 has a
    // next one and index 4 has not.
    return i && static_cast<std::size_t>(*i) + 1 < episodes_.size();
}

bool EpisodeSession::hasPreviousEpisode() const
{
    const std::optional<int> i = openEpisodeIndex();
    return i && *i > 0;
}

void EpisodeSession::playNextEpisode()
{
    // This also guarantees that openEpisodeIndex() holds a value for the dereference below.
    if (!hasNextEpisode())
        return;
    // Selected first, so the play command's own path (the check, the title) does the rest.
    select(*openEpisodeIndex() + 1);
    playSelected();
}

void EpisodeSession::playPreviousEpisode()
{
    if (!hasPreviousEpisode())
        return;
    select(*openEpisodeIndex() - 1);
    // If the address does not answer, the selection has already moved but the player keeps its
    // medium, so the next use of the command starts from the same episode again.
    playSelected();
}

} // namespace morvane

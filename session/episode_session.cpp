#include "session/episode_session.h"

#include "feed/feed_loader.h"
#include "feed/title_date.h"
#include "platform/error.h"
#include "platform/file_names.h"
#include "platform/free_memory.h"
#include "platform/http_client.h"
#include "platform/prompts.h"
#include "platform/text_codec.h"
#include "session/download_job.h"
#include "session/playback_session.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTimer>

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
    return path.mid(cut + 1);
}

} // namespace

EpisodeSession::EpisodeSession(Deps deps, QObject *parent)
    : QObject(parent), settings_(std::move(deps.settings)), iniPath_(std::move(deps.iniPath)),
      defaultSavePath_(std::move(deps.defaultSavePath)), http_(*deps.http), prompts_(*deps.prompts),
      playback_(*deps.playback), download_(*deps.download), settingsUnread_(deps.settingsUnread),
      setClipboard_(std::move(deps.setClipboard)), openFolder_(std::move(deps.openFolder))
{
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
    emit listenSettingsChanged();
    if (settingsUnread_)
        return;
    if (const std::optional<QString> failed = SaveListenSettings(listen, before, iniPath_))
        prompts_.showMessage(QStringLiteral("설정 파일을 저장하지 못했습니다.\n\n%1").arg(*failed));
}

bool EpisodeSession::showFetchedEpisodes(RSSItems items)
{
    if (selectedIndex() || items.empty())
        return false;
    episodes_ = std::move(items);
    listed_ = true;
    selected_ = -1;
    emit episodesChanged();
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
    listed_ = false;
    emit reloadStarted();
    // The first load takes what the start-up worker fetched while the windows were built. No
    // window shows yet then, so nobody waits for it either.
    const FirstFeed first = std::exchange(firstFeed_, {});
    if (!first || !first(settings_.rssUrl, settings_.urlFormat, episodes_)) {
        emit loading(true);
        const auto done = qScopeGuard([this] { emit loading(false); });
        LoadRSS(settings_.rssUrl, settings_.urlFormat, http_, episodes_);
    }
    listed_ = true;
    emit episodesChanged();
    if (!std::exchange(firstArrived_, true))
        emit firstFeedArrived();
}

std::optional<int> EpisodeSession::selectedIndex() const
{
    if (!listed_ || selected_ < 0 || static_cast<std::size_t>(selected_) >= episodes_.size())
        return std::nullopt;
    return selected_;
}

void EpisodeSession::select(int index)
{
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
    for (std::size_t i = 1; i < episodes_.size(); ++i) {
        const RSSItem &a = episodes_[i];
        const RSSItem &b = episodes_[static_cast<std::size_t>(newest)];
        if (std::tie(a.year, a.month, a.day) > std::tie(b.year, b.month, b.day))
            newest = static_cast<int>(i);
    }
    return newest;
}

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
    const QString medium = FromAnsi(path);
    const QString name = fileNameOf(medium);
    if (!playback_.open(medium, name))
        return;
    emit filePlaying(name);
    playback_.startPlaying();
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
    if (!download_.isRunning())
        return false;
    if (!quietly)
        prompts_.showMessage(QStringLiteral(
            "다운로드가 진행중 입니다.\n\n다운로드가 끝난 뒤에 다시 재생해 주세요."));
    return true;
}

void EpisodeSession::downloadSelected()
{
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
    if (settings_.saveLastPath)
        settings_.savePath = ExtractFilePath(path);
    download_.run(address, path);
}

void EpisodeSession::openDownloadFolder()
{
    // As for a download: only the folder the program chose itself is made, never a stored one.
    const QString &folder = settings_.savePath;
    if (folder == defaultSavePath_)
        QDir().mkpath(folder);
    if (!QFileInfo(folder).isDir()) {
        prompts_.showMessage(QStringLiteral("다운로드 폴더가 없습니다.\n\n%1").arg(folder));
        return;
    }
    openFolder(folder);
}

void EpisodeSession::openFolder(const QString &folder)
{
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
    return FromAnsi(MakeMp3Url(settings_.urlFormat, day.year(), day.month(), day.day()));
}

std::optional<int> EpisodeSession::openEpisodeIndex() const
{
    if (!playback_.loaded())
        return std::nullopt;
    const QString &medium = playback_.medium();
    for (std::size_t i = 0; i < episodes_.size(); ++i)
        if (FromAnsi(episodes_[i].mp3Url) == medium)
            return static_cast<int>(i);
    return std::nullopt;
}

bool EpisodeSession::hasNextEpisode() const
{
    const std::optional<int> i = openEpisodeIndex();
    return i && static_cast<std::size_t>(*i) + 1 < episodes_.size();
}

bool EpisodeSession::hasPreviousEpisode() const
{
    const std::optional<int> i = openEpisodeIndex();
    return i && *i > 0;
}

void EpisodeSession::playNextEpisode()
{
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
    playSelected();
}

} // namespace morvane

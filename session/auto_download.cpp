#include "session/auto_download.h"

#include "session/download_job.h"
#include "session/episode_session.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

namespace morvane {

AutoDownload::AutoDownload(EpisodeSession &episodes, QObject *parent)
    : QObject(parent), episodes_(episodes)
{
}

QString AutoDownload::targetFor(const QString &address) const
{
    const QString name = address.mid(address.lastIndexOf(u'/') + 1);
    // The save dialog would refuse these too; a query or an empty tail makes no file name.
    if (name.isEmpty() || name.contains(u'*') || name.contains(u'?') || name == u"." ||
        name == u"..")
        return QString();
    return QDir(episodes_.settings().savePath).filePath(name);
}

AutoDownload::Start AutoDownload::fetch(const QString &address)
{
    if (!episodes_.settings().listen.autoDownload)
        return Start::Off;
    if (pending_ || episodes_.download().isRunning())
        return Start::Busy;
    const QString path = targetFor(address);
    if (path.isEmpty())
        return Start::NoName;
    if (QFileInfo::exists(path))
        return Start::Exists;
    pending_ = true;
    QTimer::singleShot(0, this, [this, address, path] {
        pending_ = false;
        run(address, path);
    });
    return Start::Started;
}

void AutoDownload::run(const QString &address, const QString &path)
{
    DownloadJob &job = episodes_.download();
    // The user may have started one, or the file appeared, in the moment between.
    if (job.isRunning() || QFileInfo::exists(path))
        return;
    // As for a download from the window: only the folder the program chose itself is made.
    if (episodes_.settings().savePath == episodes_.defaultSavePath())
        QDir().mkpath(episodes_.settings().savePath);
    const auto heard = connect(&job, &DownloadJob::ended, this, &AutoDownload::ended);
    job.runUnattended(address, path);
    disconnect(heard);
}

} // namespace morvane

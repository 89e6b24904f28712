/*
 * Holds the part of the download notices that doesn't depend on the system: it listens for a
 * download's end, drops those that need no notice and words the rest for the callback it was
 * given.
 */
#include "app/download_end_notices.h"

#include "platform/file_names.h"
#include "session/download_job.h"
#include "session/episode_session.h"
#include "window/main_window.h"

#include <QApplication>

namespace morvane {

namespace {

// The main window or one of its own windows (the download window, a box) has the focus.
bool userIsHere(const TfrmMain &main)
{
    if (!main.isVisible() || main.isMinimized())
        return false;
    // Climbs from the active window through its parents, so a box opened over the download window
    // still counts. With another program in front there is no active window and the answer is
    // false.
    for (const QWidget *w = QApplication::activeWindow(); w; w = w->parentWidget())
        if (w == &main)
            return true;
    return false;
}

} // namespace

void DownloadEndNotices::listen(TfrmMain &main, EpisodeSession &episodes, QObject *context,
                                std::function<void(const Notice &)> tell)
{
    // Focus is checked when the download ends, not when it starts.
    QObject::connect(&episodes.download(), &DownloadJob::ended, context,
                     [&main, &episodes, tell = std::move(tell)](bool succeeded, const QString &path,
                                                                const QString &reason) {
                         // A download the program started itself has its own notice.
                         if (userIsHere(main) || episodes.download().unattended())
                             return;
                         if (succeeded)
                             tell({QStringLiteral("다운로드 완료"), ExtractFileName(path),
                                   ExtractFilePath(path), false});
                         else
                             tell({QStringLiteral("다운로드 실패"),
                                   reason.isEmpty() ? ExtractFileName(path) : reason,
                                   ExtractFilePath(path), true});
                     });
}

} // namespace morvane

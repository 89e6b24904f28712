#include "window/main_window.h"

#include "platform/text_codec.h"
#include "player/player_control.h"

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

void TfrmMain::PlayFile(const QByteArray &path)
{
    const QString medium = FromAnsi(path);
    if (!player->OpenMedium(medium))
        return;
    player->setMediumTitle(fileNameOf(medium));
    setWindowTitle(QStringLiteral("Morvane %1 - %2").arg(appVersion_, fileNameOf(medium)));
    player->StartPlaying();
}

void TfrmMain::sbtnPlayClick()
{
    const auto address = selectedAddress(QStringLiteral(
        "RSS 정보가 분석되지 않았거나 재생하고자 하는 항목을 선택하지 않았습니다."));
    if (!address)
        return;
    PlayAddress(*address, FromAnsi(rssItems[static_cast<std::size_t>(*selectedIndex())].title));
}

void TfrmMain::PlayAddress(const QString &address, const QString &title)
{
    if (!addressAnswers(address))
        return;
    // The player streams from the address itself; the caption stays as it is.
    if (!player->OpenMedium(address))
        return;
    player->setMediumTitle(title);
    player->StartPlaying();
}

} // namespace morvane

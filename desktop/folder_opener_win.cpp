#include "desktop/folder_opener.h"

#include <QDesktopServices>
#include <QUrl>

namespace morvane {

// On Windows the shell opens folders (Explorer); there is no opener program to name.
FolderOpener::FolderOpener(QString opener, QObject *parent)
    : QObject(parent), opener_(std::move(opener))
{
}

FolderOpener::~FolderOpener() = default;

void FolderOpener::open(const QString &folder, Failed failed)
{
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)) && failed)
        failed(QStringLiteral("탐색기가 폴더를 열지 못했습니다."));
}

void FolderOpener::runOpener(const QString &, const Failed &) {}

} // namespace morvane

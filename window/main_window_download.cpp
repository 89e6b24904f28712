#include "window/main_window.h"

#include "desktop/folder_opener.h"
#include "download/download_window.h"
#include "platform/file_names.h"
#include "platform/gui/prompts.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

namespace morvane {

void TfrmMain::sbtnDownloadClick()
{
    if (refuseWhileDownloading())
        return;
    const auto selected = selectedAddress(QStringLiteral(
        "RSS 정보가 분석되지 않았거나 다운로드 하고자 하는 항목을 선택하지 않았습니다."));
    if (selected)
        DownloadAddress(*selected);
}

bool TfrmMain::refuseWhileDownloading()
{
    // The one transfer runs inside a download command; a click during it arrives re-entered.
    if (!frmDownload->isDownloading())
        return false;
    prompts.showMessage(QStringLiteral("다운로드가 진행중 입니다."));
    return true;
}

bool TfrmMain::refuseOpenWhileDownloading(bool quietly)
{
    if (!frmDownload || !frmDownload->isDownloading())
        return false;
    if (!quietly)
        prompts.showMessage(QStringLiteral(
            "다운로드가 진행중 입니다.\n\n다운로드가 끝난 뒤에 다시 재생해 주세요."));
    return true;
}

void TfrmMain::DownloadAddress(const QString &address)
{
    if (!addressAnswers(address))
        return;
    const QString offeredName = address.mid(address.lastIndexOf(u'/') + 1);
    // A fresh home has no download folder yet, and the dialog would open wherever the program
    // was started. Only the folder the program chose itself is made, never a stored one.
    if (Settings.savePath == defaultSavePath_)
        QDir().mkpath(Settings.savePath);
    // "*" and not "*.*": here a name need not hold a dot, and the dialog gives a chosen name the
    // entry's extension, which "*.*" would make a literal "*".
    const QString path = prompts.saveFileName(this, Settings.savePath, offeredName,
                                              QStringLiteral("MP3 Files (*.mp3);;All Files (*)"));
    if (path.isEmpty())
        return;
    const QString displayName = ExtractFileName(path);
    if (displayName.contains(u'*') || displayName.contains(u'?')) {
        prompts.showMessage(
            QStringLiteral("파일 이름에 *나 ?는 쓸 수 없습니다: %1").arg(displayName));
        return;
    }
    if (QFileInfo(path).isFile() &&
        prompts.question(displayName + QStringLiteral("가 이미 존재합니다. \n\n덮어 쓰시겠습니까?"),
                         QStringLiteral("파일 중복"), Prompts::Icon::Question) == Prompts::Answer::No)
        return;
    if (Settings.saveLastPath)
        Settings.savePath = ExtractFilePath(path);

    frmDownload->SetFileName(displayName);
    frmDownload->PrepareDownload(address, path);
    frmDownload->show();
    frmDownload->StartDownload();
}

void TfrmMain::OpenDownloadFolder()
{
    // As for a download: only the folder the program chose itself is made, never a stored one.
    if (Settings.savePath == defaultSavePath_)
        QDir().mkpath(Settings.savePath);
    if (!QFileInfo(Settings.savePath).isDir()) {
        prompts.showMessage(
            QStringLiteral("다운로드 폴더가 없습니다.\n\n%1").arg(Settings.savePath));
        return;
    }
    OpenFolder(Settings.savePath);
}

void TfrmMain::OpenFolder(const QString &folder)
{
    if (!folderOpener)
        folderOpener = new FolderOpener(QStringLiteral("xdg-open"), this);
    folderOpener->open(folder, [this, folder](const QString &reason) {
        prompts.showMessage(
            QStringLiteral("다운로드 폴더를 열지 못했습니다.\n\n%1\n\n%2").arg(folder, reason));
    });
}

void TfrmMain::sbtnCopyURLClick()
{
    const auto selected = selectedAddress(
        QStringLiteral("RSS 정보가 분석되지 않았거나 복사하고자 하는 항목을 선택하지 않았습니다."));
    if (selected)
        CopyAddress(*selected);
}

void TfrmMain::CopyAddress(const QString &address)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(address);
    prompts.information(address +
                            QStringLiteral("\n\nMP3 다운로드 경로를 클립보드에 복사하였습니다."),
                        QStringLiteral("MP3 다운로드 경로"));
}

} // namespace morvane

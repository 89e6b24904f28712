#include "settings/settings_location.h"

#include "platform/file_names.h"
#include "settings/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#ifdef Q_OS_WIN
// Qt looks at a file's rights on NTFS only while this is above zero; a folder under Program
// Files otherwise passes as writable.
extern Q_CORE_EXPORT int qt_ntfs_permission_lookup;
#endif

namespace morvane {

namespace {

QString withDelimiter(const QString &folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

} // namespace

SettingsLocation PortableLocation(const QString &exePath)
{
    return {SettingsFilePath(exePath), ExtractFilePath(exePath)};
}

UserFolders CurrentUserFolders()
{
    // What AppConfigLocation gives for the application name "morvane", spelled out: the main
    // window renames the application after its caption.
    return {QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                QStringLiteral("/morvane"),
            QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)};
}

SettingsLocation LocateSettings(const QString &exePath, bool installed, const UserFolders &user)
{
    const SettingsLocation portable = PortableLocation(exePath);
    if (QFileInfo::exists(portable.iniPath))
        return portable;
#ifdef Q_OS_WIN
    ++qt_ntfs_permission_lookup;
    const bool writable = QFileInfo(ExtractFilePath(exePath)).isWritable();
    --qt_ntfs_permission_lookup;
#else
    const bool writable = QFileInfo(ExtractFilePath(exePath)).isWritable();
#endif
    // Root may write anywhere, so an installed copy never asks the folder.
    if (!installed && writable)
        return portable;
    return {withDelimiter(user.configFolder) + QStringLiteral("morvane.ini"),
            withDelimiter(user.downloadFolder)};
}

bool IsInstalledCopy(const QString &exePath)
{
#ifdef MORVANE_PACKAGE_BUILD
    Q_UNUSED(exePath);
    return true;
#else
    const QString bin = QStringLiteral(MORVANE_INSTALL_BINDIR);
    return QDir::cleanPath(QFileInfo(exePath).absolutePath()) == QDir::cleanPath(bin);
#endif
}

} // namespace morvane

#pragma once

#include <QString>

namespace morvane {

// Where the settings file and the default download folder are for one run.
struct SettingsLocation
{
    QString iniPath;
    QString defaultSavePath; // ends with the path delimiter
};

// A copy that keeps everything beside the executable (the build tree, a folder of the user's).
SettingsLocation PortableLocation(const QString &exePath);

// The folders a copy falls back to: the user's configuration folder for the file, the user's
// download folder for downloads.
struct UserFolders
{
    QString configFolder;
    QString downloadFolder;
};

// This user's folders: "morvane" in the configuration folder, and the download folder.
UserFolders CurrentUserFolders();

// A file beside the executable wins when it is there. Otherwise an installed copy, or one whose
// folder cannot be written, uses "morvane.ini" in the user's configuration folder; any other
// copy is portable. A file is never looked for anywhere else: no silent migration.
SettingsLocation LocateSettings(const QString &exePath, bool installed, const UserFolders &user);

// Whether this executable counts as installed: a package build, or the executable sitting in
// the install prefix's bin folder of this build.
bool IsInstalledCopy(const QString &exePath);

} // namespace morvane

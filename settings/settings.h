#pragma once

#include "settings/listen_settings.h"

#include <QString>
#include <optional>

namespace morvane {

// The ten preferences. The hosts of the two default addresses are placeholders under the
// reserved .example domain; the paths and the query are the show's.
struct Settings
{
    QString rssUrl;
    QString urlFormat;
    bool showTaskbar = true;
    bool showTray = false;
    bool saveLastPos = true;
    int lastTop = -1;
    int lastLeft = -1;
    QString savePath;
    bool saveLastPath = true;
    bool playAfterDown = false;
    // Its own section, saved only when the user changes it (SaveListenSettings), never here.
    ListenSettings listen;
};

QString DefaultRssUrl();
QString DefaultUrlFormat();

// Every field at its default; `exeFolder` ends with the path delimiter.
Settings DefaultSettings(const QString &exeFolder);

// The executable's path with its extension replaced by ".ini".
QString SettingsFilePath(const QString &exePath);

// Reads the ten keys over `settings`, each missing or unreadable one at its default. A file that
// is there but could not be read (an error, no regular file, too large to be a settings file)
// leaves every field at its default, and the text returned tells the user so: the caller then
// saves nothing for the rest of the run, since the ten keys would put defaults over the file.
std::optional<QString> LoadSettings(Settings &settings, const QString &iniPath,
                                    const QString &exeFolder);

// Writes all ten keys, the window position instead of lastTop/lastLeft. Either every key lands
// or the file stays as it was; the error names the file and the reason.
std::optional<QString> SaveSettings(const Settings &settings, const QString &iniPath, int top,
                                    int left);

} // namespace morvane

/*
 * Reads the listening choices from the ini file and saves only those that changed. Reading turns
 * an out-of-range value into 0; saving loads the file afresh, sets single keys and returns an
 * error text, or nothing when there was nothing to save.
 */
#include "settings/listen_settings.h"

#include "platform/ini_file.h"

#include <QDir>
#include <QFileInfo>

namespace morvane {

namespace {

const QString kListen = QStringLiteral("Listen");

// Falls back to 0, not to the nearest bound: with limits 0 and 1, a stored 7 gives 0.
int inRange(const IniFile &ini, QStringView key, int low, int high)
{
    const int value = ini.readInteger(kListen, key, 0);
    return value >= low && value <= high ? value : 0;
}

} // namespace

ListenSettings ReadListenSettings(const IniFile &ini)
{
    ListenSettings s;
    s.watchMinutes = inRange(ini, u"WatchMinutes", 0, ListenSettings::kMaxWatchMinutes);
    // Only 0 and 1 are choices; anything else is no setting of ours.
    s.autoDownload = inRange(ini, u"AutoDownload", 0, 1) == 1;
    s.skipIntroSeconds = inRange(ini, u"SkipIntroSeconds", 0, ListenSettings::kMaxSkipIntroSeconds);
    return s;
}

std::optional<QString> SaveListenSettings(const ListenSettings &now, const ListenSettings &before,
                                          const QString &iniPath)
{
    if (now == before)
        return std::nullopt;
    QString error;
    QDir().mkpath(QFileInfo(iniPath).absolutePath());
    std::optional<IniFile> loaded = IniFile::tryLoad(iniPath, error);
    // Returns before any write, so a file that could not be loaded is not replaced.
    if (!loaded)
        return error;
    IniFile &ini = *loaded;
    // Compared with the earlier settings, not with the file: a key left alone here keeps what
    // another running copy wrote meanwhile.
    if (now.watchMinutes != before.watchMinutes)
        ini.writeInteger(kListen, u"WatchMinutes", now.watchMinutes);
    if (now.autoDownload != before.autoDownload)
        ini.writeBool(kListen, u"AutoDownload", now.autoDownload);
    if (now.skipIntroSeconds != before.skipIntroSeconds)
        ini.writeInteger(kListen, u"SkipIntroSeconds", now.skipIntroSeconds);
    return ini.save(iniPath);
}

} // namespace morvane

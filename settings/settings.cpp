/*
 * Moves the preferences between a Settings value and the ini file. Loading reads each key with a
 * default to fall back on; saving reads the file afresh, changes the ten keys in memory and writes
 * the whole back. The two directions spell the key names separately, so a key renamed in one must
 * be renamed in the other.
 */
#include "settings/settings.h"

#include "platform/file_names.h"
#include "platform/ini_file.h"

#include <QDir>
#include <QFileInfo>

namespace morvane {

namespace {

const QString kRss = QStringLiteral("RSS");
const QString kMp3 = QStringLiteral("MP3");
const QString kUi = QStringLiteral("UI");

} // namespace

QString DefaultRssUrl()
{
    return QStringLiteral("http://radio.example/program/rss.php?pgNo=1");
}

QString DefaultUrlFormat()
{
    return QStringLiteral("http://podcast.example/ruveda/mp3/2fm/orlo_#Y4##M2##D2#_down.mp3");
}

// Only the three texts are set here; the other fields keep the initialisers in Settings.
// LoadSettings repeats those values as its fallbacks, so a changed default has to be changed in
// both places.
Settings DefaultSettings(const QString &exeFolder)
{
    Settings s;
    s.rssUrl = DefaultRssUrl();
    s.urlFormat = DefaultUrlFormat();
    s.savePath = exeFolder;
    return s;
}

QString SettingsFilePath(const QString &exePath)
{
    return ChangeFileExt(exePath, QStringLiteral(".ini"));
}

std::optional<QString> LoadSettings(Settings &s, const QString &iniPath, const QString &exeFolder)
{
    QString error;
    const std::optional<IniFile> read = IniFile::tryLoad(iniPath, error);
    // After a failed read an empty IniFile stands in, so the reads below run unchanged and each
    // yields its default.
    const IniFile ini = read.value_or(IniFile());
    s.rssUrl = ini.readString(kRss, u"URL", DefaultRssUrl());
    s.urlFormat = ini.readString(kRss, u"Format", DefaultUrlFormat());
    s.savePath = ini.readString(kMp3, u"SavePath", exeFolder);
    s.saveLastPath = ini.readBool(kMp3, u"SaveLastPath", true);
    s.playAfterDown = ini.readBool(kMp3, u"PlayAfterDown", false);
    s.showTaskbar = ini.readBool(kUi, u"ShowTaskbar", true);
    s.showTray = ini.readBool(kUi, u"ShowTray", false);
    s.saveLastPos = ini.readBool(kUi, u"SaveLastPos", true);
    s.lastTop = ini.readInteger(kUi, u"LastTop", -1);
    s.lastLeft = ini.readInteger(kUi, u"LastLeft", -1);
    s.listen = ReadListenSettings(ini);
    // Checked last, so `s` is completely filled even when an error text is returned.
    if (!read)
        return QStringLiteral("설정 파일을 읽지 못했습니다. 기본 설정을 사용하며, 이번 실행에서는 "
                              "설정을 저장하지 않습니다.\n\n%1")
            .arg(error);
    return std::nullopt;
}

std::optional<QString> SaveSettings(const Settings &s, const QString &iniPath, int top, int left)
{
    // Lines this program does not own (comments, other keys) must survive, so a file that is
    // there but unreadable is left alone rather than replaced by the ten keys.
    QString error;
    // The user's configuration folder may not exist before the first save.
    QDir().mkpath(QFileInfo(iniPath).absolutePath());
    std::optional<IniFile> loaded = IniFile::tryLoad(iniPath, error);
    if (!loaded)
        return error;
    // The writes below change only the copy in memory; the file itself is not touched until save,
    // whose error becomes the result.
    IniFile &ini = *loaded;
    ini.writeString(kRss, u"URL", s.rssUrl);
    ini.writeString(kRss, u"Format", s.urlFormat);
    ini.writeString(kMp3, u"SavePath", s.savePath);
    ini.writeBool(kMp3, u"SaveLastPath", s.saveLastPath);
    ini.writeBool(kMp3, u"PlayAfterDown", s.playAfterDown);
    ini.writeBool(kUi, u"ShowTaskbar", s.showTaskbar);
    ini.writeBool(kUi, u"ShowTray", s.showTray);
    ini.writeBool(kUi, u"SaveLastPos", s.saveLastPos);
    ini.writeInteger(kUi, u"LastTop", top);
    ini.writeInteger(kUi, u"LastLeft", left);
    return ini.save(iniPath);
}

} // namespace morvane

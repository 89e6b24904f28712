#pragma once

#include <QString>
#include <optional>

namespace morvane {

class IniFile;

// The [Listen] section: what the program does while the listener is away. Its keys are written
// only once the user changes one, so a file that never had them never gains them.
struct ListenSettings
{
    static constexpr int kMaxWatchMinutes = 1440;
    static constexpr int kMaxSkipIntroSeconds = 600;

    int watchMinutes = 0; // 0: no watch for a new episode
    bool autoDownload = false;
    int skipIntroSeconds = 0;

    bool operator==(const ListenSettings &) const = default;
};

// A value outside its range (or no number) reads as the default.
ListenSettings ReadListenSettings(const IniFile &ini);

// Writes the keys whose values differ from `before` into the file through the same editor as
// the other settings, every other line kept as it was; the error names the file and the reason.
std::optional<QString> SaveListenSettings(const ListenSettings &now, const ListenSettings &before,
                                          const QString &iniPath);

} // namespace morvane

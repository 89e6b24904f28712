#pragma once

#include "settings/settings_location.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace morvane {

// What the command line asks for. Parsed before the application object exists, so that
// --help and --version work without a display.
struct CommandLine
{
    enum class Action { Run, Help, Version, Usage };
    Action action = Action::Run;
    QString settingsFile; // --settings: a file the user points to; empty for the usual place
    QString error;        // with Action::Usage
    // What the run (or the copy already running) is to play at once.
    bool playLatest = false; // --play-latest: the newest episode
    QString file;            // a file named as the argument, made absolute
    // --sleep: the running copy's sleep timer, in minutes (0 turns it off).
    std::optional<int> sleepMinutes;
};

QStringList Arguments(int argc, char *argv[]);
// A --settings file that can never be one (an empty name, a folder, a path under a plain file)
// is a wrong command line.
CommandLine ParseCommandLine(const QStringList &arguments);

// The settings file and download folder of this run: the one the user points to, else the
// usual place for this executable.
SettingsLocation SettingsInUse(const CommandLine &commandLine, const QString &exePath);

// The whole --help text, naming the settings file this run would use.
QString HelpText(const QString &settingsFile);

// Sections appended to --help after the options (for instance the keyboard shortcuts).
QString ExtraHelpText();

// Prints what --help, --version or a wrong option asks for and gives the exit code; nothing for
// a normal start.
std::optional<int> FinishEarly(const CommandLine &commandLine, const QString &settingsFile);

} // namespace morvane

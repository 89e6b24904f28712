/*
 * Turns the program's arguments into a CommandLine and carries out the requests that end the run
 * early. ParseCommandLine only records what was asked or what is wrong; SettingsInUse then settles
 * the settings file, and FinishEarly prints help, version or error and gives the exit code.
 * Parsing and help text build their parser with the same setup, so the help describes the options
 * that are accepted.
 */
#include "app/command_line.h"

#include "session/commands.h"
#include "session/sleep_timer.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace morvane {

namespace {

// These names are declared in setUp and looked up in ParseCommandLine; sharing the constants keeps
// the two in step.
const QString kSettings = QStringLiteral("settings");
const QString kPlayLatest = QStringLiteral("play-latest");
const QString kSleep = QStringLiteral("sleep");

// The options Qt's application object takes for itself; they are passed on untouched.
void addQtOptions(QCommandLineParser &parser)
{
    // These take a value. Declared without one, "-platform xcb" would leave "xcb" behind as the
    // file to play.
    for (const char *name : {"platform", "platformpluginpath", "platformtheme", "plugin", "display",
                             "style", "stylesheet", "qwindowgeometry", "geometry", "qwindowtitle",
                             "title", "qwindowicon", "icon", "session", "name"}) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char *name : {"reverse", "sync", "nograb", "dograb", "widgetcount"}) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

void setUp(QCommandLineParser &parser)
{
    // Without this mode "-platform" would be read as a bundle of one-letter options, -p, -l, -a
    // and so on.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QStringLiteral("Morvane v2: 라디오 쇼 오를로의 팟캐스트를 듣고 내려받습니다."));
    // Help and version are ordinary options here: the parser only reports them as set, and
    // FinishEarly does the printing.
    parser.addOption({{QStringLiteral("h"), QStringLiteral("help")},
                      QStringLiteral("이 도움말을 보이고 끝냅니다.")});
    parser.addOption({{QStringLiteral("v"), QStringLiteral("version")},
                      QStringLiteral("버전(네 개의 숫자)을 보이고 끝냅니다.")});
    parser.addOption({kSettings,
                      QStringLiteral("이 설정 파일을 씁니다 (예: 예전 복사본 옆의 morvane.ini)."),
                      QStringLiteral("file")});
    parser.addOption(
        {kPlayLatest, QStringLiteral("최신 방송을 듣습니다 (이미 실행 중이면 그 창에서).")});
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("이 소리 파일을 재생합니다 (예: 내려받은 MP3)."),
                                 QStringLiteral("[FILE]"));
    parser.addOption({kSleep,
                      QStringLiteral("실행 중인 Morvane의 취침 예약: 몇 분 뒤에 멈춥니다 "
                                     "(1-%1, 0은 끄기).")
                          .arg(SleepTimer::kMaxMinutes),
                      QStringLiteral("minutes")});
    addQtOptions(parser);
}

void print(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

// Why the file named with --settings can never be a settings file, or nothing. What may pass
// (a file not there yet, in a folder not there yet, or one that reads badly) is left to the run.
std::optional<QString> unusableSettingsFile(const QString &path)
{
    struct stat st;
    // stat follows symbolic links, so a link to a folder is refused like the folder itself.
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return QStringLiteral("The settings file '%1' is a folder.").arg(path);
        return std::nullopt;
    }
    // Saved at once, because the calls below may change errno.
    const int err = errno;
    // ENOTDIR means a plain file stands where the path needs a folder, as in
    // "notes.txt/morvane.ini". Other errors, ENOENT among them, fall through and count as usable.
    if (err == ENOTDIR || err == ELOOP || err == ENAMETOOLONG)
        return QStringLiteral("The settings file '%1' cannot be used: %2.")
            .arg(path, QString::fromLocal8Bit(std::strerror(err)));
    return std::nullopt;
}

QString usageLine()
{
    return QStringLiteral("Usage: morvane [options] [FILE]\n");
}

} // namespace

// The program's name stays at index 0, where QCommandLineParser::parse expects it and skips it.
QStringList Arguments(int argc, char *argv[])
{
    QStringList list;
    for (int i = 0; i < argc; ++i)
        list << QString::fromLocal8Bit(argv[i]);
    return list;
}

// Checks run in order and the first failure returns with Action::Usage and its message. A later
// failure overrides an earlier Help or Version: "--help --sleep x" ends as Usage, not Help. Fields
// filled before a failure keep their values, so callers have to look at action first.
CommandLine ParseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    setUp(parser);
    CommandLine result;
    // parse() reports an error by returning false, where process() would print and exit by itself,
    // and it needs no application object.
    if (!parser.parse(arguments)) {
        result.action = CommandLine::Action::Usage;
        result.error = parser.errorText();
        return result;
    }
    // One file to play, also from the desktop entry's %f; it is checked where it plays.
    const QStringList files = parser.positionalArguments();
    // A single empty argument is refused too, since made absolute it would name the current
    // folder. With several files the message quotes the last one.
    if (files.size() > 1 || (files.size() == 1 && files.constFirst().isEmpty())) {
        result.action = CommandLine::Action::Usage;
        result.error = QStringLiteral("Unexpected argument '%1'.").arg(files.constLast());
        return result;
    }
    // Resolved against this start's folder, because a copy already running may have a different
    // current folder.
    if (!files.isEmpty())
        result.file = QDir::current().absoluteFilePath(files.constFirst());
    result.playLatest = parser.isSet(kPlayLatest);
    if (result.playLatest && !result.file.isEmpty()) {
        result.action = CommandLine::Action::Usage;
        result.error = QStringLiteral("Option 'play-latest' and a file cannot go together.");
        return result;
    }
    // Help wins when both are given.
    if (parser.isSet(QStringLiteral("help")))
        result.action = CommandLine::Action::Help;
    else if (parser.isSet(QStringLiteral("version")))
        result.action = CommandLine::Action::Version;
    if (parser.isSet(kSettings)) {
        // An empty name would be the current folder, and a second copy on no file of its own.
        const QString value = parser.value(kSettings);
        const std::optional<QString> unusable =
            value.isEmpty() ? std::optional(QStringLiteral("Option 'settings' needs a file name."))
                            : unusableSettingsFile(QDir::current().absoluteFilePath(value));
        if (unusable) {
            result.action = CommandLine::Action::Usage;
            result.error = *unusable;
            return result;
        }
        result.settingsFile = QDir::current().absoluteFilePath(value);
    }
    if (parser.isSet(kSleep)) {
        bool ok = false;
        const int minutes = parser.value(kSleep).toInt(&ok);
        // ok is false for text that isn't a whole number and for one too large for int. 0 passes,
        // as it turns the timer off.
        if (!ok || minutes < 0 || minutes > SleepTimer::kMaxMinutes) {
            result.action = CommandLine::Action::Usage;
            result.error = QStringLiteral("Option 'sleep' takes minutes from 0 to %1.")
                               .arg(SleepTimer::kMaxMinutes);
            return result;
        }
        result.sleepMinutes = minutes;
        // A later start hands the running copy one request.
        if (result.playLatest || !result.file.isEmpty()) {
            result.action = CommandLine::Action::Usage;
            result.error = QStringLiteral("Option 'sleep' cannot go with --play-latest or a file.");
            return result;
        }
    }
    return result;
}

// The usual location is worked out in full first, and --settings replaces only iniPath, so the
// rest, such as the download folder, stays as found for this executable.
SettingsLocation SettingsInUse(const CommandLine &commandLine, const QString &exePath)
{
    SettingsLocation where =
        LocateSettings(exePath, IsInstalledCopy(exePath), CurrentUserFolders());
    if (!commandLine.settingsFile.isEmpty())
        where.iniPath = commandLine.settingsFile;
    return where;
}

QString HelpText(const QString &settingsFile)
{
    QCommandLineParser parser;
    setUp(parser);
    // Qt's own first line names whatever argv[0] was; ours names the installed command.
    QString options = parser.helpText();
    // Drops everything up to the first line break. Without a line break indexOf gives -1, so
    // mid(0) keeps the whole text.
    options = options.mid(options.indexOf(u'\n') + 1);
    QString text = usageLine() + options;
    text += QStringLiteral("\n설정 파일 (Settings file):\n  %1\n").arg(settingsFile);
    const QString extra = ExtraHelpText();
    if (!extra.isEmpty())
        text += u'\n' + extra;
    return text;
}

QString ExtraHelpText()
{
    return QStringLiteral("단축키 (Keys):\n") + KeyboardHelpText();
}

// An empty result means the start goes on; a number is the exit code to end with, 0 for help and
// version, 2 for a wrong command line. Only Help uses settingsFile.
std::optional<int> FinishEarly(const CommandLine &commandLine, const QString &settingsFile)
{
    switch (commandLine.action) {
    case CommandLine::Action::Run:
        return std::nullopt;
    case CommandLine::Action::Help:
        print(stdout, HelpText(settingsFile));
        return 0;
    case CommandLine::Action::Version:
        print(stdout,
              QStringLiteral("Morvane v2 %1\n").arg(QStringLiteral(MORVANE_VERSION_STRING)));
        return 0;
    case CommandLine::Action::Usage:
        // Both values go in with one arg call, so a "%2" inside the user's own argument, quoted in
        // the error, is not taken for a placeholder.
        print(stderr, QStringLiteral("morvane: %1\n%2Try 'morvane --help' for more.\n")
                          .arg(commandLine.error, usageLine()));
        return 2;
    }
    return std::nullopt;
}

} // namespace morvane

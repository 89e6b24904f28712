#pragma once

#include <QString>

#include <optional>

#include <span>

namespace morvane {

class EpisodeSession;
class PlaybackSession;
class SleepTimer;

// What only a window can do: the commands that show a window or end the program.
class WindowCommands
{
public:
    virtual ~WindowCommands() = default;
    virtual void reloadFromUser() = 0; // the list reloaded at the user's request (timed)
    virtual void showFindDay() = 0;
    virtual void showOptions() = 0;
    virtual void showWindow() = 0; // the tray's title item
    virtual void askToQuit() = 0;  // through the close question
    // "직접 입력…": a whole number from `min` to `max`; none when cancelled.
    virtual std::optional<int> askNumber(const QString &text, int value, int min, int max) = 0;
};

// What a command acts on.
struct CommandTarget
{
    EpisodeSession &episodes;
    PlaybackSession &playback;
    WindowCommands &window;
    SleepTimer *sleep = nullptr; // none: the sleep commands do nothing
};

enum class CommandId {
    Reload,
    Play,
    Download,
    CopyAddress,
    PlayPause,
    Stop,
    StepBackOnBar,
    StepForwardOnBar,
    Back,
    Forward,
    Faster,
    Slower,
    NormalSpeed,
    VolumeUp,
    VolumeDown,
    Mute,
    Resume,
    Next,
    Previous,
    FindDay,
    Options,
    CloseDownload,
    ShowWindow,
    DownloadFolder,
    Exit,
    PlayLatest,
    ClearMark,
    // While the listener is away.
    Sleep15,
    Sleep30,
    Sleep45,
    Sleep60,
    SleepToEnd,
    SleepCustom,
    SleepOff,
    WatchOff,
    Watch30,
    Watch60,
    Watch180,
    AutoDownload,
    SkipIntroOff,
    SkipIntro30,
    SkipIntro60,
    SkipIntroCustom,
};

// Each command once: its texts, its key, the object names of its button and its menu item, the
// rule that enables it and what it does. The buttons, the menus, the keys and their help are
// made from this table and the ordered lists below, so a command looks the same everywhere.
struct Command
{
    CommandId id;
    const char16_t *menuText; // null: in no menu
    const char16_t *action;   // the menu item's object name
    const char16_t *buttonText;
    const char16_t *button; // the button's object name; null: no button
    const char *keys;       // Qt's portable text; null: no key
    // Its line in the keys help; null: not listed.
    const char16_t *keyHelp;
    // The key is a widget's own (the bar, the download window, the window's Space): listed in
    // the help, but no shortcut of the window.
    bool widgetKey;
    bool checkable;
    // Null: always enabled. Menus ask when they open.
    bool (*enabled)(const CommandTarget &);
    bool (*checked)(const CommandTarget &);
    void (*run)(CommandTarget &);
};

// Every command, in the order of the keys help.
std::span<const Command> Commands();
const Command &CommandFor(CommandId id);

// The ordered lists the views are made from; Separator between groups, a submenu where named.
inline constexpr CommandId kSeparator = static_cast<CommandId>(-1);
inline constexpr CommandId kSpeedMenu = static_cast<CommandId>(-2);
inline constexpr CommandId kVolumeMenu = static_cast<CommandId>(-3);
inline constexpr CommandId kPlaybackSubmenu = static_cast<CommandId>(-4);
inline constexpr CommandId kSleepMenu = static_cast<CommandId>(-5);     // "취침 예약"
inline constexpr CommandId kWatchMenu = static_cast<CommandId>(-6);     // "새 방송 확인"
inline constexpr CommandId kSkipIntroMenu = static_cast<CommandId>(-7); // "처음 N초 건너뛰기"
// The downloaded episodes, filled when it opens.
inline constexpr CommandId kDownloadedMenu = static_cast<CommandId>(-8);
std::span<const CommandId> FeedRowButtons();
std::span<const CommandId> PlaybackMenu(); // the tray's "재생" submenu
std::span<const CommandId> VolumeMenu();
std::span<const CommandId> SleepMenu();
std::span<const CommandId> WatchMenu();
std::span<const CommandId> SkipIntroMenu();
std::span<const CommandId> PlayerRowMenu();
std::span<const CommandId> TrayMenu();

// The keys, one per line, for the command line's help text.
QString KeyboardHelpText();

// The speed steps' menu texts ("1.5배속"), also the tooltips' form.
QString SpeedText(double factor);
// The skip menu's title: "처음 N초 건너뛰기", or "처음 건너뛰기" while it is off.
QString SkipIntroText(int seconds);

} // namespace morvane

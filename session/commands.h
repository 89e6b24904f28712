#pragma once

#include <QString>

#include <span>

namespace morvane {

class EpisodeSession;
class PlaybackSession;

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
};

// What a command acts on.
struct CommandTarget
{
    EpisodeSession &episodes;
    PlaybackSession &playback;
    WindowCommands &window;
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
std::span<const CommandId> FeedRowButtons();
std::span<const CommandId> PlaybackMenu(); // the tray's "재생" submenu
std::span<const CommandId> VolumeMenu();
std::span<const CommandId> PlayerRowMenu();
std::span<const CommandId> TrayMenu();

// The keys, one per line, for the command line's help text.
QString KeyboardHelpText();

// The speed steps' menu texts ("1.5배속"), also the tooltips' form.
QString SpeedText(double factor);

} // namespace morvane

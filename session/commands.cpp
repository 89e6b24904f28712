/*
 * Describes the program's commands as one table, kCommands, with a row per command: its id, texts,
 * key, predicates and action, where the functions work on a CommandTarget that reaches playback,
 * episodes, the window and the sleep timer. The menus are separate ordered lists of ids, so a
 * command's wording and behaviour stay in its row while its places vary. A caller takes a list,
 * finds the rows with CommandFor() and runs their functions. Predicates may be null, and so may
 * the action, as in the rows for the seek bar's keys, so a pointer must be tested before it is
 * called.
 */
#include "session/commands.h"

#include "session/episode_session.h"
#include "session/playback_session.h"
#include "session/sleep_timer.h"

#include <algorithm>
#include <array>

namespace morvane {

namespace {

using T = CommandTarget;

bool loaded(const T &t)
{
    return t.playback.loaded();
}

// t.sleep may be null, so it is tested before anything else; a target without a timer makes this
// false.
bool sleepable(const T &t)
{
    return t.sleep && t.playback.loaded();
}

// Repeats the null test of sleepable(), so the action holds up even when its predicate was not
// asked first.
void sleepFor(T &t, int minutes)
{
    if (t.sleep)
        t.sleep->setMinutes(minutes);
}

// Tests before asking, so no dialog opens when its answer could not be used. The question starts
// at 30 and takes 1 to SleepTimer::kMaxMinutes, the same bound the prompt names.
void sleepAsked(T &t)
{
    if (!t.sleep || !t.playback.loaded())
        return;
    const std::optional<int> minutes = t.window.askNumber(
        QStringLiteral("몇 분 뒤에 멈출까요? (1-%1분)").arg(SleepTimer::kMaxMinutes), 30, 1,
        SleepTimer::kMaxMinutes);
    if (minutes)
        t.sleep->setMinutes(*minutes);
}

// The tick of the fixed sleep lengths. A 30 typed in sleepAsked() makes the same setMinutes(30)
// call as the 30-minute row, so the two cannot be told apart here.
bool sleepsIn(const T &t, int minutes)
{
    return t.sleep && t.sleep->minutes() == minutes;
}

// Read, change, write back: the copy carries the other listen settings along, so setting
// watchMinutes from 30 to 60 keeps autoDownload and skipIntroSeconds. The change runs on the copy;
// nothing takes effect until setListenSettings() gets the whole struct.
template <typename Change> void changeListen(T &t, Change change)
{
    ListenSettings listen = t.episodes.settings().listen;
    change(listen);
    t.episodes.setListenSettings(listen);
}

// 0 turns the watch off: it is the value that the WatchOff row's tick compares with.
void watchEvery(T &t, int minutes)
{
    changeListen(t, [minutes](ListenSettings &l) { l.watchMinutes = minutes; });
}

void skipIntro(T &t, int seconds)
{
    changeListen(t, [seconds](ListenSettings &l) { l.skipIntroSeconds = seconds; });
}

void skipAsked(T &t)
{
    const std::optional<int> seconds = t.window.askNumber(
        QStringLiteral("처음 몇 초를 건너뛸까요? (0-%1초, 0은 끔)")
            .arg(ListenSettings::kMaxSkipIntroSeconds),
        t.episodes.settings().listen.skipIntroSeconds, 0, ListenSettings::kMaxSkipIntroSeconds);
    // Tests whether there is an answer, not whether it is nonzero: an entered 0 gets through and
    // turns the skip off.
    if (seconds)
        skipIntro(t, *seconds);
}

// clang-format off
const std::array kCommands = {
    Command{CommandId::Reload, nullptr, nullptr, u"새로고침", u"sbtnReload", "F5",
            u"방송 목록 새로고침", false, false, nullptr, nullptr,
            [](T &t) { t.window.reloadFromUser(); }},
    Command{CommandId::Play, nullptr, nullptr, u"재생", u"sbtnPlay", "Ctrl+P",
            u"선택한 방송 재생 (방송 목록에서 Enter도 같음)", false, false, nullptr, nullptr,
            [](T &t) {
                // True means refused: the selected episode is then not played. The next and
                // previous rows ask the same question first.
                if (!t.episodes.refuseOpenWhileDownloading(false))
                    t.episodes.playSelected();
            }},
    Command{CommandId::Download, nullptr, nullptr, u"다운로드", u"sbtnDownload", "Ctrl+S",
            u"선택한 방송 다운로드", false, false, nullptr, nullptr,
            [](T &t) { t.episodes.downloadSelected(); }},
    Command{CommandId::CopyAddress, nullptr, nullptr, u"주소복사", u"sbtnCopyURL", "Ctrl+Shift+C",
            u"선택한 방송의 주소 복사", false, false, nullptr, nullptr,
            [](T &t) { t.episodes.copySelected(); }},
    Command{CommandId::PlayPause, u"재생/일시정지", u"pmnuPlayPause", nullptr, nullptr, "Space",
            u"재생/일시정지 (방송 목록과 버튼에 초점이 없을 때)", true, false, loaded, nullptr,
            [](T &t) { t.playback.playPause(); }},
    Command{CommandId::Stop, u"정지", u"pmnuStop", nullptr, nullptr, "Ctrl+.", u"정지", false,
            false, loaded, nullptr, [](T &t) { t.playback.stop(); }},
    Command{CommandId::StepBackOnBar, nullptr, nullptr, nullptr, nullptr, "Left",
            u"10초 뒤로 (재생 위치 막대에서)", true, false, nullptr, nullptr, nullptr},
    Command{CommandId::StepForwardOnBar, nullptr, nullptr, nullptr, nullptr, "Right",
            u"10초 앞으로 (재생 위치 막대에서)", true, false, nullptr, nullptr, nullptr},
    Command{CommandId::Back, u"10초 뒤로", u"pmnuBack", nullptr, nullptr, "Ctrl+Left",
            u"10초 뒤로", false, false, loaded, nullptr,
            [](T &t) { t.playback.skip(-PlaybackSession::kSkipBackMs); }},
    Command{CommandId::Forward, u"30초 앞으로", u"pmnuForward", nullptr, nullptr, "Ctrl+Right",
            u"30초 앞으로", false, false, loaded, nullptr,
            [](T &t) { t.playback.skip(PlaybackSession::kSkipForwardMs); }},
    Command{CommandId::Faster, nullptr, nullptr, nullptr, nullptr, "]",
            u"더 빠르게 (0.75배속에서 2배속까지)", false, false, loaded, nullptr,
            [](T &t) { t.playback.stepSpeed(1); }},
    Command{CommandId::Slower, nullptr, nullptr, nullptr, nullptr, "[", u"더 느리게", false,
            false, loaded, nullptr, [](T &t) { t.playback.stepSpeed(-1); }},
    Command{CommandId::NormalSpeed, nullptr, nullptr, nullptr, nullptr, "Backspace",
            u"보통 속도 (1배속)", false, false, loaded, nullptr,
            [](T &t) { t.playback.setSpeed(1.0); }},
    Command{CommandId::VolumeUp, u"크게", u"pmnuVolumeUp", nullptr, nullptr, "Ctrl+Up",
            u"음량 5% 크게", false, false, loaded, nullptr,
            [](T &t) { t.playback.stepVolume(1); }},
    Command{CommandId::VolumeDown, u"작게", u"pmnuVolumeDown", nullptr, nullptr, "Ctrl+Down",
            u"음량 5% 작게", false, false, loaded, nullptr,
            [](T &t) { t.playback.stepVolume(-1); }},
    Command{CommandId::Mute, u"소리 끄기", u"pmnuMute", nullptr, nullptr, "Ctrl+M",
            u"소리 끄기/켜기", false, true, loaded,
            [](const T &t) { return t.playback.muted(); },
            [](T &t) { t.playback.toggleMute(); }},
    Command{CommandId::Resume, u"이어 듣기", u"pmnuResume", nullptr, nullptr, "Ctrl+R",
            u"기억한 곳부터 이어 듣기", false, false, loaded, nullptr,
            [](T &t) { t.playback.resume(); }},
    Command{CommandId::Next, u"다음 방송 (지난)", u"pmnuNext", nullptr, nullptr, "Ctrl+PgDown",
            u"다음 방송 (목록에서 아래, 지난 방송)", false, false,
            [](const T &t) { return t.episodes.hasNextEpisode(); }, nullptr,
            [](T &t) {
                // Asked in addition to the predicate, since hasNextEpisode() is about the list and
                // this is about a running download.
                if (!t.episodes.refuseOpenWhileDownloading(false))
                    t.episodes.playNextEpisode();
            }},
    Command{CommandId::Previous, u"이전 방송 (최근)", u"pmnuPrevious", nullptr, nullptr,
            "Ctrl+PgUp", u"이전 방송 (목록에서 위, 최근 방송)", false, false,
            [](const T &t) { return t.episodes.hasPreviousEpisode(); }, nullptr,
            [](T &t) {
                if (!t.episodes.refuseOpenWhileDownloading(false))
                    t.episodes.playPreviousEpisode();
            }},
    Command{CommandId::FindDay, u"날짜로 찾기(&G)…", u"pmnuFindDay", nullptr, nullptr, "Ctrl+G",
            u"날짜로 찾기 (목록에 없는 날의 방송도)", false, false, nullptr, nullptr,
            [](T &t) { t.window.showFindDay(); }},
    Command{CommandId::Options, u"환경설정(&C)", u"pmnuOptions", u"설정", u"sbtnOptions",
            "Ctrl+,", u"설정", false, false, nullptr, nullptr,
            [](T &t) { t.window.showOptions(); }},
    Command{CommandId::CloseDownload, nullptr, nullptr, nullptr, nullptr, "Esc",
            u"다운로드 창 닫기 (받는 중이면 취소를 묻습니다)", true, false, nullptr, nullptr,
            nullptr},
    Command{CommandId::ShowWindow, u"Morvane v2", u"pmnuTitle", nullptr, nullptr, nullptr,
            nullptr, false, false, nullptr, nullptr, [](T &t) { t.window.showWindow(); }},
    Command{CommandId::DownloadFolder, u"다운로드 폴더 열기", u"pmnuDownloadFolder", nullptr,
            nullptr, nullptr, nullptr, false, false, nullptr, nullptr,
            [](T &t) { t.episodes.openDownloadFolder(); }},
    Command{CommandId::Exit, u"종료(&X)", u"pmnuExit", nullptr, nullptr, nullptr, nullptr, false,
            false, nullptr, nullptr, [](T &t) { t.window.askToQuit(); }},
    Command{CommandId::PlayLatest, u"최신 방송 듣기", u"pmnuPlayLatest", nullptr, nullptr,
            nullptr, nullptr, false, false, nullptr, nullptr,
            [](T &t) { t.episodes.playNewest(); }},
    Command{CommandId::ClearMark, u"표시 지우기", u"pmnuClearMark", nullptr, nullptr, nullptr,
            nullptr, false, false, [](const T &t) { return t.episodes.hasClearableMark(); },
            nullptr, [](T &t) { t.episodes.clearMark(); }},

    Command{CommandId::Sleep15, u"15분", u"pmnuSleep15", nullptr, nullptr, nullptr, nullptr,
            false, true, sleepable, [](const T &t) { return sleepsIn(t, 15); },
            [](T &t) { sleepFor(t, 15); }},
    Command{CommandId::Sleep30, u"30분", u"pmnuSleep30", nullptr, nullptr, nullptr, nullptr,
            false, true, sleepable, [](const T &t) { return sleepsIn(t, 30); },
            [](T &t) { sleepFor(t, 30); }},
    Command{CommandId::Sleep45, u"45분", u"pmnuSleep45", nullptr, nullptr, nullptr, nullptr,
            false, true, sleepable, [](const T &t) { return sleepsIn(t, 45); },
            [](T &t) { sleepFor(t, 45); }},
    Command{CommandId::Sleep60, u"60분", u"pmnuSleep60", nullptr, nullptr, nullptr, nullptr,
            false, true, sleepable, [](const T &t) { return sleepsIn(t, 60); },
            [](T &t) { sleepFor(t, 60); }},
    Command{CommandId::SleepToEnd, u"이 방송 끝까지", u"pmnuSleepToEnd", nullptr, nullptr,
            nullptr, nullptr, false, true, sleepable,
            [](const T &t) { return t.sleep && t.sleep->untilEnd(); },
            [](T &t) {
                if (t.sleep)
                    t.sleep->setUntilEnd();
            }},
    Command{CommandId::SleepCustom, u"직접 입력…", u"pmnuSleepCustom", nullptr, nullptr, nullptr,
            nullptr, false, false, sleepable, nullptr, sleepAsked},
    Command{CommandId::SleepOff, u"끄기", u"pmnuSleepOff", nullptr, nullptr, nullptr, nullptr,
            false, false, [](const T &t) { return t.sleep && t.sleep->active(); }, nullptr,
            [](T &t) {
                if (t.sleep)
                    t.sleep->cancel();
            }},
    Command{CommandId::WatchOff, u"끔", u"pmnuWatchOff", nullptr, nullptr, nullptr, nullptr,
            false, true, nullptr,
            [](const T &t) { return t.episodes.settings().listen.watchMinutes == 0; },
            [](T &t) { watchEvery(t, 0); }},
    Command{CommandId::Watch30, u"30분", u"pmnuWatch30", nullptr, nullptr, nullptr, nullptr,
            false, true, nullptr,
            [](const T &t) { return t.episodes.settings().listen.watchMinutes == 30; },
            [](T &t) { watchEvery(t, 30); }},
    Command{CommandId::Watch60, u"1시간", u"pmnuWatch60", nullptr, nullptr, nullptr, nullptr,
            false, true, nullptr,
            [](const T &t) { return t.episodes.settings().listen.watchMinutes == 60; },
            [](T &t) { watchEvery(t, 60); }},
    Command{CommandId::Watch180, u"3시간", u"pmnuWatch180", nullptr, nullptr, nullptr, nullptr,
            false, true, nullptr,
            [](const T &t) { return t.episodes.settings().listen.watchMinutes == 180; },
            [](T &t) { watchEvery(t, 180); }},
    Command{CommandId::AutoDownload, u"새 방송 자동 다운로드", u"pmnuAutoDownload", nullptr,
            nullptr, nullptr, nullptr, false, true, nullptr,
            [](const T &t) { return t.episodes.settings().listen.autoDownload; },
            [](T &t) {
                // Flips the value in the fresh copy that changeListen() takes, so the result
                // follows the stored setting and not a tick drawn earlier.
                changeListen(t, [](ListenSettings &l) { l.autoDownload = !l.autoDownload; });
            }},
    Command{CommandId::SkipIntroOff, u"끔", u"pmnuSkipIntroOff", nullptr, nullptr, nullptr,
            nullptr, false, true, nullptr,
            [](const T &t) { return t.episodes.settings().listen.skipIntroSeconds == 0; },
            [](T &t) { skipIntro(t, 0); }},
    Command{CommandId::SkipIntro30, u"30초", u"pmnuSkipIntro30", nullptr, nullptr, nullptr,
            nullptr, false, true, nullptr,
            [](const T &t) { return t.episodes.settings().listen.skipIntroSeconds == 30; },
            [](T &t) { skipIntro(t, 30); }},
    Command{CommandId::SkipIntro60, u"60초", u"pmnuSkipIntro60", nullptr, nullptr, nullptr,
            nullptr, false, true, nullptr,
            [](const T &t) { return t.episodes.settings().listen.skipIntroSeconds == 60; },
            [](T &t) { skipIntro(t, 60); }},
    Command{CommandId::SkipIntroCustom, u"직접 입력…", u"pmnuSkipIntroCustom", nullptr, nullptr,
            nullptr, nullptr, false, false, nullptr, nullptr, skipAsked},
};
// clang-format on

constexpr std::array kFeedRowButtons = {CommandId::Reload, CommandId::Play, CommandId::Download,
                                        CommandId::CopyAddress};
// A list may mix ids that have a row with markers: kSeparator, kSpeedMenu and kVolumeMenu share
// the CommandId type but have no row in kCommands. Whoever builds a menu must pick the markers out
// before calling CommandFor().
constexpr std::array kPlaybackItems = {
    CommandId::PlayPause, CommandId::Stop,   CommandId::Back, CommandId::Forward,  kSpeedMenu,
    kVolumeMenu,          CommandId::Resume, kSeparator,      CommandId::Previous, CommandId::Next,
};
constexpr std::array kVolumeMenuItems = {CommandId::VolumeUp, CommandId::VolumeDown,
                                         CommandId::Mute};
// The first ten entries repeat kPlaybackItems in the same order, laid out directly here and
// standing behind kPlaybackSubmenu in the tray. A change to one list does not reach the other, so
// edit the two together.
constexpr std::array kPlayerRowMenu = {
    CommandId::PlayPause,
    CommandId::Stop,
    CommandId::Back,
    CommandId::Forward,
    kSpeedMenu,
    kVolumeMenu,
    CommandId::Resume,
    kSeparator,
    CommandId::Previous,
    CommandId::Next,
    CommandId::ClearMark,
    kSeparator,
    kDownloadedMenu,
    CommandId::DownloadFolder,
    kSeparator,
    kSleepMenu,
    kSkipIntroMenu,
    kWatchMenu,
    CommandId::AutoDownload,
};
// ClearMark and kSkipIntroMenu are left to the player row's menu. In return ShowWindow,
// PlayLatest, Options, FindDay and Exit are listed here and in no other menu list.
constexpr std::array kTrayMenu = {
    CommandId::ShowWindow,
    CommandId::PlayLatest,
    kPlaybackSubmenu,
    CommandId::Options,
    CommandId::FindDay,
    kDownloadedMenu,
    CommandId::DownloadFolder,
    kSeparator,
    kSleepMenu,
    kWatchMenu,
    CommandId::AutoDownload,
    kSeparator,
    CommandId::Exit,
};
// At most one of the four fixed lengths is ticked, since each compares the same minutes() with its
// own number. SleepOff stands apart after the separator; its predicate asks for an active timer,
// not for a loaded medium.
constexpr std::array kSleepItems = {
    CommandId::Sleep15,    CommandId::Sleep30,     CommandId::Sleep45, CommandId::Sleep60,
    CommandId::SleepToEnd, CommandId::SleepCustom, kSeparator,         CommandId::SleepOff,
};
// The ticks come from comparing watchMinutes with 0, 30, 60 and 180, so a stored value such as 90
// ticks none of them. A new interval needs a CommandId, a row in kCommands and an entry here.
constexpr std::array kWatchItems = {CommandId::WatchOff, CommandId::Watch30, CommandId::Watch60,
                                    CommandId::Watch180};
// SkipIntroCustom has no tick of its own: after 45 is typed, none of the fixed rows is marked. A
// typed 30 is stored the same way as the fixed choice and ticks that row.
constexpr std::array kSkipIntroItems = {CommandId::SkipIntroOff, CommandId::SkipIntro30,
                                        CommandId::SkipIntro60, CommandId::SkipIntroCustom};

} // namespace

// A view of the static table, valid for the whole run. The row order is also the line order of
// KeyboardHelpText().
std::span<const Command> Commands()
{
    return kCommands;
}

// A linear search that returns a reference into the static table, so the caller may keep it. The
// id must have a row; a marker such as kSeparator has none.
const Command &CommandFor(CommandId id)
{
    const auto at = std::find_if(kCommands.begin(), kCommands.end(),
                                 [id](const Command &c) { return c.id == id; });
    // Checked in debug builds; elsewhere Q_ASSERT compiles to nothing and the lookup relies on the
    // caller.
    Q_ASSERT(at != kCommands.end());
    return *at;
}

std::span<const CommandId> FeedRowButtons()
{
    return kFeedRowButtons;
}

std::span<const CommandId> PlaybackMenu()
{
    return kPlaybackItems;
}

std::span<const CommandId> VolumeMenu()
{
    return kVolumeMenuItems;
}

std::span<const CommandId> SleepMenu()
{
    return kSleepItems;
}

std::span<const CommandId> WatchMenu()
{
    return kWatchItems;
}

std::span<const CommandId> SkipIntroMenu()
{
    return kSkipIntroItems;
}

std::span<const CommandId> PlayerRowMenu()
{
    return kPlayerRowMenu;
}

std::span<const CommandId> TrayMenu()
{
    return kTrayMenu;
}

// One line per row that has both a key and a help text. Rows without an action are listed too,
// which is how the bar's Left and Right and the Esc key get into the help, while a row with no
// key, such as ShowWindow, is passed over.
QString KeyboardHelpText()
{
    QString text;
    // The width of -14 pads the key on the right: "F5" gets twelve spaces and "Ctrl+Shift+C" two,
    // so the descriptions line up in a fixed-width font. The key goes in first, so it must not
    // hold a percent sign followed by a digit, which the second arg() would take for a place
    // marker.
    for (const Command &c : kCommands)
        if (c.keyHelp && c.keys)
            text += QStringLiteral("  %1  %2\n")
                        .arg(QString::fromLatin1(c.keys), -14)
                        .arg(QString::fromUtf16(c.keyHelp));
    return text;
}

// 30 gives "처음 30초 건너뛰기"; 0 or less drops the number.
QString SkipIntroText(int seconds)
{
    return seconds > 0 ? QStringLiteral("처음 %1초 건너뛰기").arg(seconds)
                       : QStringLiteral("처음 건너뛰기");
}

// QString::number() keeps up to six significant digits and drops trailing zeros, so 1.0 gives
// "1배속" and 1.25 gives "1.25배속". PlayerControl::showSpeed() puts the result in its tooltip.
QString SpeedText(double factor)
{
    return QStringLiteral("%1배속").arg(QString::number(factor));
}

} // namespace morvane

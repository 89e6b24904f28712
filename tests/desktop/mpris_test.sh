#!/usr/bin/env bash
# The desktop's media controls over MPRIS 2: the real binary on a real X server (Xvfb) with a
# window manager (openbox), on a private session bus, against the demo feed server, driven with
# gdbus as a desktop's media keys and panel widgets would: status and metadata of a stream,
# play/pause and the start button's picture, seeking, the signals, raising and quitting through
# the close question, a second copy beside the first, and a run without any session bus.
# usage: mpris_test.sh MORVANE DEMO_FEED_SERVER MP3_FIXTURE OUT_DIR [ANSWER_BOUND_MS]
# ANSWER_BOUND_MS: how long the window may take to answer during a burst of bus writes (the
# optimised build's figure; a sanitized build only reports it).
# Exit 77 (skipped) only when Xvfb is missing.
set -uo pipefail

morvane_bin=${1:?morvane executable}
server_bin=${2:?demo_feed_server executable}
mp3=${3:?MP3 served for every episode}
out=${4:?output folder}
answer_bound=${5:-}
here=$(cd "$(dirname "$0")" && pwd)

source "$here/../support/desktop_session.sh"

need_tools gdbus compare
rm -f "$out"/*.png "$out"/*.log
# A bus of our own, whatever session the caller has. What it starts on demand (the
# accessibility bus that press_button.py asks for) keeps its socket in this run's runtime
# folder: the user's is shared with any other run beside this one.
start_session_bus

name=org.mpris.MediaPlayer2.morvane
mpris() { # METHOD [ARGS...] on the player object
  local method=$1; shift
  timeout 10 gdbus call --session --dest "$name" --object-path /org/mpris/MediaPlayer2 \
    --method "$method" "$@"
}
prop() { mpris org.freedesktop.DBus.Properties.Get org.mpris.MediaPlayer2.Player "$1"; }
root_prop() { mpris org.freedesktop.DBus.Properties.Get org.mpris.MediaPlayer2 "$1"; }
status_is() { [ "$(prop PlaybackStatus)" = "(<'$1'>,)" ]; }
position_ms() { prop Position | sed -E 's/^\(<int64 (-?[0-9]+)>,\)$/\1/' | awk '{ print int($1 / 1000) }'; }
position_within() { local p; p=$(position_ms); [ "$p" -ge "$1" ] && [ "$p" -le "$2" ]; }
has_owner() {
  [ "$(timeout 5 gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.NameHasOwner "$1" 2>/dev/null)" = "(true,)" ]
}
process_gone() { ! kill -0 "$1" 2>/dev/null; }
box_of() { find_window '^Morvane v2$' 0 "$1"; } # the close question of process $1, if shown
box_shown() { [ -n "$(box_of "$1")" ]; }
no_box() { ! box_shown "$1"; }
# The player row's left end: the open, start/pause and stop pictures (the bar begins at x 75).
picture_row() { import -window "$win" -crop 74x80+0+0 +repage "$1"; }
same_picture() { [ "$(compare -metric AE "$1" "$2" null: 2>&1)" = 0 ]; }

start_desktop
# --- demo feed server with a one-minute episode
start_feed_server --mp3 "$mp3"

install_app <<<"$(printf '[UI]\nSaveLastPos=0')"
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 launch_app
wait_for 10 has_owner "$name" || fail "$name is not on the bus"
echo "on the bus as $name"

# --- nothing open: the identity; Play would start the newest episode, the rest is ignored
[ "$(root_prop Identity)" = "(<'Morvane'>,)" ] || fail "Identity $(root_prop Identity)"
[ "$(root_prop DesktopEntry)" = "(<'example.apps.Morvane'>,)" ] || fail "DesktopEntry $(root_prop DesktopEntry)"
[ "$(prop CanPlay)" = "(<true>,)" ] && [ "$(prop CanPause)" = "(<false>,)" ] &&
  [ "$(prop CanGoNext)" = "(<false>,)" ] &&
  [ "$(prop CanControl)" = "(<true>,)" ] || fail "capabilities with nothing open"
prop Metadata | grep -q "'/org/mpris/MediaPlayer2/TrackList/NoTrack'" || fail "metadata $(prop Metadata)"
mpris org.mpris.MediaPlayer2.Player.Pause >/dev/null || fail "Pause refused"
mpris org.mpris.MediaPlayer2.Player.Seek 5000000 >/dev/null || fail "Seek refused"
sleep 0.5
status_is Stopped || fail "a command with nothing open changed the status: $(prop PlaybackStatus)"
box_shown "$app_pid" && fail "a command with nothing open showed a message"
echo "nothing open: Stopped, NoTrack, CanPlay true (the newest episode); Pause and Seek ignored"

timeout 100 gdbus monitor --session --dest "$name" --object-path /org/mpris/MediaPlayer2 \
  >"$work/monitor.log" 2>&1 &
pids+=($!)
sleep 0.5

# --- stream the first episode: pick it in the list, press the play button
xdotool mousemove --window "$win" 186 14 click 1
sleep 0.5
xdotool key Down Return
sleep 0.3
xdotool mousemove 1000 700 # away from the buttons: no hover highlight in the pictures
/usr/bin/python3 "$here/press_button.py" "$app_pid" "재생" 2>"$work/atspi.log" ||
  fail "could not press the play button"
wait_for 15 status_is Playing || fail "not playing: $(prop PlaybackStatus)"
metadata=$(prop Metadata)
echo "metadata: $metadata"
[[ $metadata =~ \'xesam:url\':\ \<\'http://127\.0\.0\.1:$port/ruveda/mp3/2fm/orlo_([0-9]{4})([0-9]{2})([0-9]{2})_down\.mp3\'\> ]] ||
  fail "xesam:url"
date="${BASH_REMATCH[1]}.${BASH_REMATCH[2]}.${BASH_REMATCH[3]}"
[[ $metadata =~ \'xesam:title\':\ \<\'[^\']*\($date\)[^\']*\'\> ]] || fail "xesam:title is not the episode's title"
[[ $metadata =~ \'xesam:album\':\ \<\'오를로\ 라디오\'\> ]] || fail "xesam:album is not the feed's title"
[[ $metadata =~ \'xesam:artist\':\ \<\[\'오를로\ 라디오\'\]\> ]] || fail "xesam:artist is not the feed's title"
[[ $metadata =~ \'mpris:length\':\ \<int64\ (6[0-9]{7}|59[0-9]{6})\> ]] || fail "mpris:length"
[[ $metadata =~ \'mpris:trackid\':\ \<objectpath\ \'(/[^\']+)\'\> ]] || fail "mpris:trackid"
track=${BASH_REMATCH[1]}
[ "$(prop CanPause)" = "(<true>,)" ] && [ "$(prop CanSeek)" = "(<true>,)" ] || fail "capabilities while playing"
echo "streaming: Playing, the episode's title, address, length and track $track"

# --- PlayPause pauses and the start button shows the play picture; again, it plays on
sleep 0.5
picture_row "$out/playing.png"
mpris org.mpris.MediaPlayer2.Player.PlayPause >/dev/null || fail "PlayPause refused"
wait_for 5 status_is Paused || fail "PlayPause did not pause: $(prop PlaybackStatus)"
held=$(position_ms)
sleep 1.2
[ "$(position_ms)" = "$held" ] || fail "the position moves while paused"
picture_row "$out/paused.png"
same_picture "$out/playing.png" "$out/paused.png" && fail "the start button kept the pause picture"
mpris org.mpris.MediaPlayer2.Player.PlayPause >/dev/null || fail "PlayPause refused"
wait_for 5 status_is Playing || fail "PlayPause did not play on"
sleep 0.3
picture_row "$out/playing_again.png"
same_picture "$out/playing.png" "$out/playing_again.png" || fail "the pause picture did not come back"
mpris org.mpris.MediaPlayer2.Player.Play >/dev/null
sleep 0.3
status_is Playing || fail "Play while playing paused"
echo "PlayPause: Paused (position held at $held ms, the play picture), then Playing again"

# --- Seek and SetPosition move the position
from=$(position_ms)
mpris org.mpris.MediaPlayer2.Player.Seek 20000000 >/dev/null || fail "Seek refused"
wait_for 5 position_within $((from + 19000)) $((from + 23000)) ||
  fail "Seek +20 s from $from ms gave $(position_ms) ms"
echo "Seek +20 s: $from ms -> $(position_ms) ms"
mpris org.mpris.MediaPlayer2.Player.SetPosition "$track" 5000000 >/dev/null || fail "SetPosition refused"
wait_for 5 position_within 5000 7000 || fail "SetPosition 5 s gave $(position_ms) ms"
mpris org.mpris.MediaPlayer2.Player.SetPosition /example/apps/Morvane/track/999 40000000 >/dev/null
sleep 0.5
position_within 5000 8000 || fail "SetPosition of another track moved to $(position_ms) ms"
mpris org.mpris.MediaPlayer2.Player.Seek 120000000 >/dev/null
sleep 0.5
position_within 5000 9000 || fail "Seek past the end moved to $(position_ms) ms"
echo "SetPosition 5 s: $(position_ms) ms; another track's and a seek past the end ignored"

# --- Volume and Rate written from the bus: read back, kept in the state folder, and the speed
# heard in the position's pace
set_prop() { mpris org.freedesktop.DBus.Properties.Set org.mpris.MediaPlayer2.Player "$1" "<$2>" >/dev/null; }
prop_is() { [ "$(prop "$1")" = "(<$2>,)" ]; }
[ "$(prop MinimumRate)" = "(<0.75>,)" ] && [ "$(prop MaximumRate)" = "(<2.0>,)" ] ||
  fail "rate range $(prop MinimumRate) $(prop MaximumRate)"
set_prop Volume 0.5 || fail "Volume refused"
wait_for 5 prop_is Volume 0.5 || fail "Volume reads $(prop Volume)"
wait_for 5 grep -q '"volume":50' "$XDG_STATE_HOME/morvane/sound.json" || fail "the volume did not reach the player"
set_prop Rate 1.5 || fail "Rate refused"
wait_for 5 prop_is Rate 1.5 || fail "Rate reads $(prop Rate)"
mpris org.mpris.MediaPlayer2.Player.SetPosition "$track" 5000000 >/dev/null
sleep 0.5
from=$(position_ms); t0=$(date +%s%N)
sleep 2
gained=$(( $(position_ms) - from )); took=$(( ($(date +%s%N) - t0) / 1000000 ))
# 1.5 times the time that passed, within 10 %
[ $((gained * 100)) -ge $((took * 135)) ] && [ $((gained * 100)) -le $((took * 165)) ] ||
  fail "at 1.5 the position gained $gained ms in $took ms"
set_prop Rate 3.0
sleep 0.5
prop_is Rate 1.5 || fail "a rate above the range was taken: $(prop Rate)"
set_prop Rate 1.0
wait_for 5 prop_is Rate 1.0 || fail "Rate back to 1.0 reads $(prop Rate)"
grep -q "PropertiesChanged ('org.mpris.MediaPlayer2.Player', {.*'Rate': <1.5>" "$work/monitor.log" ||
  fail "no PropertiesChanged for the rate"
echo "Volume 0.5 and Rate 1.5 from the bus: read back, kept, $gained ms gained in $took ms"

# --- a burst of 10,000 Volume writes from the bus: the window goes on answering a property read
# (within the bound, when one is given), the last write holds and reaches the state folder
read -r slowest reads settled < <(/usr/bin/python3 "$here/volume_burst.py" "$name" 10000 0.25) ||
  fail "the burst could not be sent"
[ "$settled" = settled ] || fail "the burst's last Volume does not hold: $(prop Volume)"
[ -z "$answer_bound" ] || [ "$slowest" -le "$answer_bound" ] ||
  fail "the window took $slowest ms to answer during the burst (bound $answer_bound ms)"
wait_for 3 grep -q '"volume":25' "$XDG_STATE_HOME/morvane/sound.json" ||
  fail "the burst's last volume was not kept: $(cat "$XDG_STATE_HOME/morvane/sound.json")"
echo "10000 Volume writes: the slowest of $reads reads answered in $slowest ms${answer_bound:+ (bound $answer_bound ms)}"

# --- Next and Previous: the neighbouring episodes of the list, played, the metadata following
url_of() { prop Metadata | sed -nE "s/.*'xesam:url': <'([^']*)'>.*/\1/p"; }
first_url=$(url_of)
if [ "$(prop CanGoNext)" = "(<true>,)" ]; then step=Next back=Previous; else step=Previous back=Next; fi
mpris org.mpris.MediaPlayer2.Player.$step >/dev/null || fail "$step refused"
other_url() { local u; u=$(url_of); [ -n "$u" ] && [ "$u" != "$first_url" ]; }
wait_for 15 other_url || fail "$step did not open another episode: $(url_of)"
wait_for 15 status_is Playing || fail "$step: $(prop PlaybackStatus)"
second_url=$(url_of)
[ "$(prop CanGoNext)" = "(<true>,)" ] || [ "$(prop CanGoPrevious)" = "(<true>,)" ] || fail "no neighbours after $step"
mpris org.mpris.MediaPlayer2.Player.$back >/dev/null || fail "$back refused"
first_again() { [ "$(url_of)" = "$first_url" ]; }
wait_for 15 first_again || fail "$back did not come back: $(url_of)"
wait_for 15 status_is Playing || fail "$back: $(prop PlaybackStatus)"
[[ $(prop Metadata) =~ \'mpris:trackid\':\ \<objectpath\ \'(/[^\']+)\'\> ]] || fail "mpris:trackid"
track=${BASH_REMATCH[1]}
echo "$step: $second_url; $back: $first_url again, as track $track"

mpris org.mpris.MediaPlayer2.Player.Stop >/dev/null || fail "Stop refused"
wait_for 5 status_is Stopped || fail "Stop: $(prop PlaybackStatus)"
wait_for 5 position_within 0 0 || fail "Stop left the position at $(position_ms) ms"
echo "Stop: Stopped at 0"

# --- the signals
sleep 0.3
grep -q "PropertiesChanged ('org.mpris.MediaPlayer2.Player', {.*'PlaybackStatus': <'Paused'>" "$work/monitor.log" ||
  fail "no PropertiesChanged for the pause"
grep -q "PropertiesChanged ('org.mpris.MediaPlayer2.Player', {.*'Metadata': <{.*'xesam:title'" "$work/monitor.log" ||
  fail "no PropertiesChanged for the new medium"
grep -q "PropertiesChanged ('org.mpris.MediaPlayer2.Player', {.*'PlaybackStatus': <'Stopped'>" "$work/monitor.log" ||
  fail "no PropertiesChanged for the stop"
grep -qE "Seeked \(int64 2[0-9]{7},\)" "$work/monitor.log" || fail "no Seeked after the seek"
grep -qE "Seeked \(int64 5000000,\)" "$work/monitor.log" || fail "no Seeked after SetPosition"
cp "$work/monitor.log" "$out/monitor.log"
echo "signals: PropertiesChanged for the medium, the pause and the stop; Seeked twice"

# --- a second copy (on settings of its own, or it would hand over to the first) takes a name of
# its own
cp "$work/app/morvane.ini" "$work/second.ini"
QT_QPA_PLATFORM=xcb "$work/app/morvane" --settings "$work/second.ini" >"$work/second.log" 2>&1 &
second_pid=$!
pids+=($second_pid)
wait_for 20 has_owner "$name.instance$second_pid" || fail "the second copy is not on the bus"
kill "$second_pid"
wait_for 5 process_gone "$second_pid"
echo "second copy: $name.instance$second_pid"

# --- Raise brings the minimised window back
xdotool windowminimize --sync "$win" >/dev/null 2>&1
shown() { xwininfo -id "$win" 2>/dev/null | grep -q 'Map State: IsViewable'; }
wait_for 5 sh -c "! xwininfo -id $win | grep -q IsViewable" || fail "the window did not minimise"
mpris org.mpris.MediaPlayer2.Raise >/dev/null || fail "Raise refused"
wait_for 5 shown || fail "Raise did not bring the window back"
echo "Raise: the minimised window is shown again"

# --- Quit asks the close question; No keeps the program, Yes ends it
started=$SECONDS
mpris org.mpris.MediaPlayer2.Quit >/dev/null || fail "Quit refused"
[ $((SECONDS - started)) -le 3 ] || fail "Quit held the caller while the question was open"
wait_for 10 box_shown "$app_pid" || fail "Quit did not ask"
activate "$(box_of "$app_pid")"
xdotool key --clearmodifiers Escape
wait_for 5 no_box "$app_pid" ||
  fail "the question stayed open"
sleep 0.5
kill -0 "$app_pid" 2>/dev/null || fail "ended although the answer was No"
mpris org.mpris.MediaPlayer2.Quit >/dev/null || fail "Quit refused"
wait_for 10 box_shown "$app_pid" || fail "Quit did not ask again"
activate "$(box_of "$app_pid")"
set_prop Volume 0.6 # written at the end at the latest, whatever its timer does
xdotool key --clearmodifiers Return
wait_for 15 process_gone "$app_pid" || fail "still running after Yes"
grep -q '"volume":60' "$XDG_STATE_HOME/morvane/sound.json" ||
  fail "the volume chosen before the end was not kept: $(cat "$XDG_STATE_HOME/morvane/sound.json")"
wait "$app_pid"
status=$?
[ "$status" -eq 0 ] || fail "exit code $status"
wait_for 5 sh -c "! gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus --method org.freedesktop.DBus.NameHasOwner $name | grep -q true" ||
  fail "the name outlived the program"
echo "Quit: asked; No kept it running, Yes ended it with exit code 0"

# --- SIGTERM a moment after a Volume write: the end writes it, before its timer would
launch_app
wait_for 10 has_owner "$name" || fail "$name is not on the bus again"
activate "$win"
xdotool mousemove --window "$win" 186 14 click 1
sleep 0.5
xdotool key Down Return
sleep 0.3
xdotool key --clearmodifiers ctrl+p
wait_for 15 status_is Playing || fail "not playing after Ctrl+P: $(prop PlaybackStatus)"
set_prop Volume 0.75
wait_for 5 prop_is Volume 0.75 || fail "Volume reads $(prop Volume)"
kill -TERM "$app_pid"
wait_exit 15
[ "$status" -eq 0 ] || fail "SIGTERM: exit code $status"
grep -q '"volume":75' "$XDG_STATE_HOME/morvane/sound.json" ||
  fail "the volume set just before SIGTERM was not kept: $(cat "$XDG_STATE_HOME/morvane/sound.json")"
echo "SIGTERM right after a Volume write: exit code 0, the volume kept"

# --- no session bus: the program runs as before, silently
DBUS_SESSION_BUS_ADDRESS=unix:path=$work/no-bus QT_QPA_PLATFORM=xcb "$work/app/morvane" \
  >"$work/nobus.log" 2>&1 &
nobus_pid=$!
pids+=($nobus_pid)
nobus_win=$(find_window '^Morvane v2 - ver\. ' 20 "$nobus_pid") || fail "no main window without a bus"
sleep 1
box_shown "$nobus_pid" && fail "a message without a bus"
grep -qi 'dbus' "$work/nobus.log" && fail "complaints about the bus: $(grep -i dbus "$work/nobus.log")"
activate "$nobus_win"
xdotool key --clearmodifiers alt+F4
wait_for 10 box_shown "$nobus_pid" || fail "no close question without a bus"
activate "$(box_of "$nobus_pid")"
xdotool key --clearmodifiers Return
wait_for 15 process_gone "$nobus_pid" || fail "still running after Yes without a bus"
wait "$nobus_pid"
status=$?
[ "$status" -eq 0 ] || fail "exit code $status without a bus"
echo "no bus: window, no message, closed with exit code 0"
echo "PASS"

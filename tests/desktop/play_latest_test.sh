#!/usr/bin/env bash
# Today's episode in one step and files from outside, with the real binary on Xvfb and openbox,
# a private session bus and the demo feed: the desktop entry (valid, audio/mpeg with %f, the
# "최신 방송 듣기" action), MPRIS Play with nothing selected, --play-latest and `morvane FILE`
# handed to the running copy, a file that is not there, and a new copy started with a file while
# the feed cannot be reached.
# usage: play_latest_test.sh MORVANE DEMO_FEED_SERVER MP3_FIXTURE DESKTOP_ENTRY OUT_DIR
# Exit 77 (skipped) only when Xvfb is missing.
set -uo pipefail

morvane_bin=${1:?morvane executable}
server_bin=${2:?demo_feed_server executable}
mp3=${3:?MP3 served for every episode}
entry=${4:?desktop entry}
out=${5:?output folder}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/desktop_session.sh"

need_tools gdbus desktop-file-validate
start_session_bus

name=org.mpris.MediaPlayer2.morvane
mpris() {
  local method=$1; shift
  timeout 10 gdbus call --session --dest "$name" --object-path /org/mpris/MediaPlayer2 \
    --method "$method" "$@"
}
prop() { mpris org.freedesktop.DBus.Properties.Get org.mpris.MediaPlayer2.Player "$1"; }
status_is() { [ "$(prop PlaybackStatus)" = "(<'$1'>,)" ]; }
title_has() { prop Metadata | grep -qF "'xesam:title': <'$1"; }
playing_title() { status_is Playing && title_has "$1"; }
has_owner() {
  [ "$(timeout 5 gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.NameHasOwner "$1" 2>/dev/null)" = "(true,)" ]
}
box_of() { find_window '^Morvane v2$' "${2:-0}" "$1"; } # a message box of process $1

# --- the desktop entry: valid, opens MP3 files, offers the newest episode
out_validate=$(desktop-file-validate "$entry" 2>&1)
[ $? -eq 0 ] && [ -z "$out_validate" ] || fail "desktop-file-validate: $out_validate"
grep -qx 'MimeType=audio/mpeg;' "$entry" || fail "no audio/mpeg in the desktop entry"
grep -qx 'Exec=morvane %f' "$entry" || fail "the entry's Exec does not take a file"
grep -qx 'Actions=PlayLatest;' "$entry" || fail "no action list"
action_exec=$(awk '/^\[Desktop Action PlayLatest\]/ { a = 1; next } /^\[/ { a = 0 }
  a && /^Exec=/ { sub(/^Exec=/, ""); print }' "$entry")
action_name=$(awk '/^\[Desktop Action PlayLatest\]/ { a = 1; next } /^\[/ { a = 0 }
  a && /^Name=/ { sub(/^Name=/, ""); print }' "$entry")
[ "$action_name" = "최신 방송 듣기" ] || fail "the action's name: $action_name"
[ "$action_exec" = "morvane --play-latest" ] || fail "the action's Exec: $action_exec"
echo "desktop entry: valid, audio/mpeg with %f, action '$action_name' runs '$action_exec'"

start_desktop
start_feed_server --mp3 "$mp3"
# The newest date in the feed's titles (the feed lists them as "(YYYY.MM.DD)").
newest=$(/usr/bin/python3 -c '
import re, sys, urllib.request
body = urllib.request.urlopen(sys.argv[1], timeout=10).read()
print(max(m.decode() for m in re.findall(rb"\((\d{4}\.\d{2}\.\d{2})\)", body)))
' "http://127.0.0.1:$port/program/rss.php?pgNo=1") || fail "could not read the feed"

install_app <<<"$(printf '[UI]\nSaveLastPos=0')"
launch_app
wait_for 10 has_owner "$name" || fail "$name is not on the bus"

# --- MPRIS Play with nothing selected: the newest episode
[ "$(prop CanPlay)" = "(<true>,)" ] || fail "CanPlay with a list: $(prop CanPlay)"
mpris org.mpris.MediaPlayer2.Player.Play >/dev/null || fail "Play refused"
wait_for 15 playing_title "" || fail "Play with nothing selected: $(prop PlaybackStatus)"
prop Metadata | grep -qF "($newest)" || fail "Play did not start the newest episode ($newest): $(prop Metadata)"
box_of "$app_pid" >/dev/null && fail "Play with nothing selected showed a message"
echo "MPRIS Play with nothing selected: the newest episode ($newest) plays"

# --- a file handed to the running copy: it plays under its file name, in the caption too
cp "$mp3" "$work/오를로 0421.mp3"
timeout 30 "$work/app/morvane" "$work/오를로 0421.mp3" >"$work/second_file.log" 2>&1
[ $? -eq 0 ] || fail "the second start with a file did not end with 0"
wait_for 15 playing_title "오를로 0421.mp3" || fail "the file did not play: $(prop Metadata)"
find_window ' - 오를로 0421\.mp3$' 5 >/dev/null || fail "the caption does not name the file"
[ "$(xdotool search --all --onlyvisible --name '^Morvane ' 2>/dev/null | wc -l)" -eq 1 ] ||
  fail "more than one main window"
echo "morvane FILE to the running copy: plays the file, the caption names it, exit code 0"

# --- --play-latest to the running copy, and the desktop entry's action the same way
timeout 30 "$work/app/morvane" --play-latest >"$work/second_latest.log" 2>&1
[ $? -eq 0 ] || fail "the second start with --play-latest did not end with 0"
wait_for 15 playing_title "" || fail "--play-latest: $(prop PlaybackStatus)"
wait_for 5 sh -c "timeout 10 gdbus call --session --dest $name --object-path /org/mpris/MediaPlayer2 \
  --method org.freedesktop.DBus.Properties.Get org.mpris.MediaPlayer2.Player Metadata | grep -qF '($newest)'" ||
  fail "--play-latest did not play the newest episode: $(prop Metadata)"
mpris org.mpris.MediaPlayer2.Player.Stop >/dev/null
wait_for 5 status_is Stopped || fail "Stop"
read -r -a action <<<"${action_exec/#morvane/$work/app/morvane}"
timeout 30 "${action[@]}" >"$work/action.log" 2>&1 || fail "the action's command failed"
wait_for 15 status_is Playing || fail "the desktop entry's action did not play"
prop Metadata | grep -qF "($newest)" || fail "the action did not play the newest episode"
echo "--play-latest and the entry's action to the running copy: the newest episode plays"

# --- a file that is not there: a message in the running copy, what plays goes on
timeout 30 "$work/app/morvane" "$work/none.mp3" >"$work/second_none.log" 2>&1
[ $? -eq 0 ] || fail "the second start with a missing file did not end with 0"
box=$(box_of "$app_pid" 10) || fail "no message for a missing file"
activate "$box"
xdotool key Return
wait_for 5 sh -c "! xwininfo -id $box 2>/dev/null | grep -q IsViewable" || fail "the message stays"
status_is Playing || fail "a missing file stopped what played"
echo "a missing file: a message, the episode plays on"

kill -TERM "$app_pid"
wait_exit 15
[ "$status" -eq 0 ] || fail "the end on SIGTERM: exit code $status"

# --- a new copy with a file while the feed cannot be reached: the feed's box, then the file
sed -i 's|^URL=.*|URL=http://127.0.0.1:9/feed.xml|' "$ini"
QT_QPA_PLATFORM=xcb "$work/app/morvane" "$work/오를로 0421.mp3" >>"$work/offline.log" 2>&1 &
app_pid=$!
pids+=($app_pid)
box=$(box_of "$app_pid" 20) || fail "no feed error box"
activate "$box"
xdotool key Return
wait_for 10 has_owner "$name" || fail "$name is not on the bus after the feed failed"
wait_for 15 playing_title "오를로 0421.mp3" || fail "the file did not play without the feed: $(prop Metadata)"
echo "offline start with a file: the feed's error box, then the file plays"
echo PASS

#!/usr/bin/env bash
# One running copy per settings file, with the real binary on Xvfb and openbox: a second start
# brings the minimised first window back and ends with 0, leaving one window; a first copy
# killed with SIGKILL does not block the next start; a copy with another settings file runs
# beside it.
# usage: single_instance_test.sh MORVANE DEMO_FEED_SERVER OUT_DIR
# Exit 77 (skipped) only when Xvfb is missing.
set -uo pipefail

morvane_bin=${1:?morvane executable}
server_bin=${2:?demo_feed_server executable}
out=${3:?output folder}
source "$(dirname "$0")/../support/desktop_session.sh"

need_tools
start_desktop
start_feed_server
export QT_QPA_PLATFORM=xcb

# A copy of the program in folder $1 with its own settings file.
install_copy() {
  mkdir -p "$work/$1"
  cp "$morvane_bin" "$work/$1/morvane"
  printf '[RSS]\nURL=http://127.0.0.1:%s/program/rss.php?pgNo=1\n' "$port" >"$work/$1/morvane.ini"
}

main_windows() { xdotool search --all --onlyvisible --name '^Morvane v2 - ver\. ' 2>/dev/null; }
# The main window of process $1 (the first copy, the one after the kill, the other).
window_of() { find_window '^Morvane v2 - ver\. ' 20 "$1"; }
viewable() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
not_viewable() { ! viewable "$1"; }

install_copy a
"$work/a/morvane" >"$work/first.log" 2>&1 &
first=$!
pids+=($first)
win=$(window_of "$first")
[ -n "$win" ] || fail "no first window within 20 s"

xdotool windowminimize "$win"
wait_for 5 not_viewable "$win" || fail "the first window did not minimise"

timeout 30 "$work/a/morvane" >"$work/second.log" 2>&1
status=$?
[ "$status" -eq 0 ] || fail "second start: exit code $status"
wait_for 10 viewable "$win" || fail "the first window did not come back"
[ "$(main_windows | wc -l)" -eq 1 ] || fail "windows after the second start: $(main_windows | wc -l)"
kill -0 "$first" 2>/dev/null || fail "the first copy ended"
echo "second start: handed over, exit code 0, one window, shown again"

kill -KILL "$first"
wait "$first" 2>/dev/null
"$work/a/morvane" >"$work/after_kill.log" 2>&1 &
again=$!
pids+=($again)
[ -n "$(window_of "$again")" ] || fail "no window after the first copy was killed"
echo "after SIGKILL of the first copy: a new start runs"

install_copy b
"$work/b/morvane" >"$work/other.log" 2>&1 &
other=$!
pids+=($other)
[ -n "$(window_of "$other")" ] || fail "a copy with another settings file did not start"
echo "another settings file: runs beside it"
echo PASS

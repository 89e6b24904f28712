#!/usr/bin/env bash
# One running copy per settings file, with the real binary on Xvfb and openbox: a second start
# brings the minimised first window back and ends with 0, leaving one window; a first copy
# killed with SIGKILL does not block the next start; a copy with another settings file runs
# beside it; a copy flooded with idle connections under a small open-file limit closes them,
# does not spin, still hands over, and removes its socket file at the end.
# usage: single_instance_test.sh MORVANE DEMO_FEED_SERVER OUT_DIR
# Exit 77 (skipped) only when Xvfb is missing.
set -uo pipefail

morvane_bin=${1:?morvane executable}
server_bin=${2:?demo_feed_server executable}
out=${3:?output folder}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/desktop_session.sh"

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

# Window $1 minimised, a second start of the copy in folder $2 (its output in $3) must bring it
# back and end with 0; $4 names the window in the messages.
second_start_restores() {
  xdotool windowminimize "$1"
  wait_for 5 not_viewable "$1" || fail "$4 did not minimise"
  timeout 30 "$work/$2/morvane" >"$work/$3" 2>&1
  local status=$?
  [ "$status" -eq 0 ] || fail "second start ($4): exit code $status"
  wait_for 10 viewable "$1" || fail "$4 did not come back"
}

install_copy a
"$work/a/morvane" >"$work/first.log" 2>&1 &
first=$!
pids+=($first)
win=$(window_of "$first")
[ -n "$win" ] || fail "no first window within 20 s"

second_start_restores "$win" a second.log "the first window"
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

# --- 600 idle connections to a copy that may open 256 files: more than it could hold at once.
# Its own runtime folder, so that its socket is the only one there.
install_copy c
mkdir -m 700 "$work/runtime_c"
export XDG_RUNTIME_DIR=$work/runtime_c
(ulimit -n 256 && exec "$work/c/morvane") >"$work/flooded.log" 2>&1 &
flooded=$!
pids+=($flooded)
win=$(window_of "$flooded")
[ -n "$win" ] || fail "no window of the copy with the small open-file limit"
sockets=("$XDG_RUNTIME_DIR"/*.socket)
[ -S "${sockets[0]}" ] || fail "no socket file in the runtime folder"
/usr/bin/python3 -u "$here/idle_connections.py" "${sockets[0]}" 600 >"$work/idle.out" 2>"$work/idle.log" &
idle=$!
pids+=($idle)
if ! wait_for 10 grep -q '^connected' "$work/idle.out"; then
  kill -0 "$flooded" 2>/dev/null || fail "the program ended under the idle connections"
  fail "the idle connections were not made"
fi
echo "idle connections: $(grep '^connected' "$work/idle.out")"

# Processor time (user + system, in clock ticks) from /proc/<pid>/stat, read past the name.
cpu_ticks() { sed 's/.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'; }
before=$(cpu_ticks "$flooded")
sleep 2
used=$(($(cpu_ticks "$flooded") - before))
hz=$(getconf CLK_TCK)
echo "processor time over 2 s with the connections open: $used of $((2 * hz)) ticks"
[ "$used" -lt $((hz / 2)) ] || fail "the program spins: $used ticks of processor time in 2 s"

wait_for 10 grep -q '^closed' "$work/idle.out" || fail "the connection helper hangs"
[ "$(cat "$work/idle.out")" = "$(printf 'connected 600\nclosed 600')" ] ||
  fail "idle connections: $(tr '\n' ' ' <"$work/idle.out")(want all 600 made and closed by the program)"
echo "all 600 idle connections made and closed by the program"

second_start_restores "$win" c flooded_second.log "the flooded copy's window"
echo "second start after the idle connections: handed over, shown again"

kill "$idle"
kill -TERM "$flooded"
wait_for 15 sh -c "! kill -0 $flooded 2>/dev/null" || fail "the flooded copy did not end on SIGTERM"
wait "$flooded"
status=$?
[ "$status" -eq 0 ] || fail "the flooded copy's end: exit code $status"
[ ! -e "${sockets[0]}" ] || fail "the socket file is left after the end"
echo "after SIGTERM: exit code 0, the socket file removed"
echo PASS

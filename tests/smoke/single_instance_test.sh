#!/usr/bin/env bash
# One running copy per settings file, with the real binary on Xvfb and openbox: a second start
# brings the minimised first window back and ends with 0, leaving one window; a first copy
# killed with SIGKILL does not block the next start; a copy with another settings file runs
# beside it.
# usage: single_instance_test.sh MORVANE DEMO_FEED_SERVER
# Exit 77 (skipped) only when Xvfb is missing.
set -uo pipefail

morvane_bin=${1:?morvane executable}
server_bin=${2:?demo_feed_server executable}

if ! command -v Xvfb >/dev/null 2>&1; then
  echo "SKIP: Xvfb is not installed"
  exit 77
fi
for tool in openbox xdotool xprop xwininfo; do
  command -v "$tool" >/dev/null 2>&1 || { echo "FAIL: $tool is missing (scripts/install-deps.sh)"; exit 1; }
done

work=$(mktemp -d)
# What the binary remembers between runs (listening positions) stays in this run's folder.
export XDG_STATE_HOME=$work/state
pids=()
cleanup() {
  local i pid
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null; done
  for pid in "${pids[@]}"; do
    for _ in 1 2 3 4 5 6 7 8 9 10; do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  for f in "$work"/*.log; do [ -s "$f" ] && { echo "--- $(basename "$f")"; tail -n 20 "$f"; }; done
  exit 1
}

wait_for() {
  local seconds=$1; shift
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    [ "$SECONDS" -ge "$deadline" ] && return 1
    sleep 0.1
  done
}

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
wait_for 10 grep -q '[0-9]' "$work/display" || fail "Xvfb did not start"
export DISPLAY=:$(head -n 1 "$work/display")
ob_config=()
[ -f /etc/xdg/openbox/rc.xml ] && ob_config=(--config-file /etc/xdg/openbox/rc.xml)
openbox --sm-disable "${ob_config[@]}" >"$work/openbox.log" 2>&1 &
pids+=($!)
wait_for 10 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' ||
  fail "openbox did not start"

coproc SERVER { exec "$server_bin" --port 0 2>"$work/server.log"; }
pids+=($SERVER_PID)
line=
read -r -t 10 -u "${SERVER[0]}" line
[[ $line =~ ^PORT\ ([0-9]+)$ ]] || fail "the demo feed server did not start"
port=${BASH_REMATCH[1]}

export XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=xcb
mkdir -m 700 "$XDG_RUNTIME_DIR"

# A copy of the program in folder $1 with its own settings file.
install_copy() {
  mkdir -p "$work/$1"
  cp "$morvane_bin" "$work/$1/morvane"
  printf '[RSS]\nURL=http://127.0.0.1:%s/program/rss.php?pgNo=1\n' "$port" >"$work/$1/morvane.ini"
}

main_windows() { xdotool search --all --onlyvisible --name '^Morvane v2 - ver\. ' 2>/dev/null; }
# A poll rather than xdotool's --sync, which gives up when a window it looks at goes away
# meanwhile (those of the copy killed just before).
window_of() {
  local deadline=$((SECONDS + 20)) found
  while :; do
    found=$(xdotool search --all --onlyvisible --pid "$1" --name '^Morvane v2 - ver\. ' 2>/dev/null | head -n 1)
    [ -n "$found" ] && { echo "$found"; return 0; }
    [ "$SECONDS" -ge "$deadline" ] && return 1
    sleep 0.1
  done
}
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

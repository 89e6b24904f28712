#!/usr/bin/env bash
# The end of a download on the desktop: the real binary under Xvfb, openbox and a tray host, on
# a private session bus with a notification service of the test's own. A download that ends
# while the window is in the tray or behind another program's window is announced (done: the
# file name; failed: the reason), its "폴더 열기" action opens the download's folder, and the
# completion question still comes; one that ends in front of the user is not announced; without
# a service nothing changes.
# usage: notification_test.sh MORVANE DEMO_FEED_SERVER OUT_DIR
# Exit 77 (skipped) only when Xvfb is missing.
set -uo pipefail
morvane_bin=${1:?morvane executable}
server_bin=${2:?demo_feed_server executable}
out=${3:?output folder}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/desktop_session.sh"

need_tools gdbus trayer
rm -f "$out"/*.png
start_session_bus
start_desktop
start_tray
start_feed_server

# The desktop's file manager, as Qt reaches it: what it was asked to open.
mkdir -p "$work/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$*" >>%s/opened\n' "$work" >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
export PATH=$work/bin:$PATH
touch "$work/opened"

notices=$work/notices.jsonl
touch "$notices"
/usr/bin/python3 -u "$here/notification_server.py" "$notices" >"$work/notify.out" 2>"$work/notify.log" &
notify_pid=$!
pids+=($notify_pid)
wait_for 10 grep -q READY "$work/notify.out" || fail "the notification server did not start"

# Episodes that arrive when the test says: 16 KiB at once, then the rest of 64 KiB once
# "$work/go" says "finish", or the connection closes when it says "cut".
/usr/bin/python3 -u -c '
import http.server, os, sys, time
go = sys.argv[1]
class Held(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"
    def head(self):
        self.send_response(200)
        self.send_header("Content-Type", "audio/mpeg")
        self.send_header("Content-Length", str(64 << 10))
        self.end_headers()
    def do_HEAD(self):
        self.head()
    def do_GET(self):
        self.head()
        self.wfile.write(bytes(16 << 10))
        self.wfile.flush()
        for _ in range(1200):
            if os.path.exists(go):
                with open(go) as f:
                    word = f.read().strip()
                if word:
                    os.remove(go)
                    if word == "finish":
                        self.wfile.write(bytes(48 << 10))
                    return
            time.sleep(0.1)
    def log_message(self, *args):
        pass
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Held)
print("PORT", server.server_address[1])
server.serve_forever()
' "$work/go" >"$work/held.out" 2>"$work/held.log" &
pids+=($!)
wait_for 10 grep -q '^PORT ' "$work/held.out" || fail "the episode server did not start"
held_port=$(sed -n 's/^PORT //p' "$work/held.out")

mkdir -p "$work/downloads"
install_app <<<"$(printf '[MP3]\nSavePath=%s/\nPlayAfterDown=0\n[UI]\nShowTaskbar=0\nShowTray=1\n' "$work/downloads")"
sed -i "s|^Format=.*|Format=http://127.0.0.1:$held_port/ep_#Y4##M2##D2#.mp3|" "$ini"
launch_app
wait_for 10 tray_icon_window >/dev/null || fail "no tray icon"
icon=$(tray_icon_window)

notice_count() { wc -l <"$notices"; }
# Field $2 of notice number $1 (from 1), as Python prints it.
notice() {
  /usr/bin/python3 -c 'import json, sys
n = json.loads(open(sys.argv[1], encoding="utf-8").read().splitlines()[int(sys.argv[2]) - 1])
v = n
for key in sys.argv[3].split("."):
    v = v[key]
print(v if isinstance(v, str) else json.dumps(v, ensure_ascii=False))' "$notices" "$1" "$2"
}
wm_state() { xprop -id "$1" WM_STATE 2>/dev/null | sed -n 's/.*window state: //p'; }
in_state() { [ "$(wm_state "$1")" = "$2" ]; }
viewable() { xwininfo -id "$1" 2>/dev/null | grep -q 'IsViewable'; }
# A box of the program other than the main window and the download window.
box() {
  local w
  for w in $(xdotool search --all --onlyvisible --pid "$app_pid" 2>/dev/null); do
    [ "$w" = "$win" ] || [ "$w" = "$icon" ] && continue
    xwininfo -id "$w" 2>/dev/null | grep -q 'Override Redirect State: no' || continue
    xdotool getwindowname "$w" 2>/dev/null | grep -q '^Download' && continue
    echo "$w"
    return 0
  done
  return 1
}
no_box() { ! box >/dev/null; }
# Starts the download of the selected episode (the first one at first) into the download folder
# as file $1; returns once the transfer runs. Sets name.
start_download() {
  name=$1
  activate "$win"
  xdotool key --clearmodifiers Down ctrl+s
  save_dialog_active() {
    local active
    active=$(xdotool getactivewindow 2>/dev/null) && [ "$active" != "$win" ] &&
      [ "$(xdotool getwindowpid "$active" 2>/dev/null)" = "$app_pid" ]
  }
  wait_for 20 save_dialog_active || fail "no save dialog"
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 20 "$name"
  xdotool key --clearmodifiers Return
  local dl
  dl=$(find_window "^Download $name\$" 20) || fail "no download window for $name"
  wait_for 10 is_active "$dl" || fail "the download window is not active"
}
into_tray() {
  xdotool windowminimize "$win"
  wait_for 5 sh -c "! xwininfo -id $win | grep -q IsViewable" || fail "the window did not go into the tray"
}
# A second start brings the window back, as the tray's title item does.
back_from_tray() {
  timeout 30 "$work/app/morvane" >>"$work/second.log" 2>&1 || fail "second start: exit code $?"
  wait_for 5 viewable "$win" || fail "the window did not come back"
}
# Answers the box that follows the download ($1: the key).
answer_box() {
  local b
  b=$(wait_for 20 box >/dev/null && box) || fail "no question or message after the download"
  activate "$b"
  xdotool key --clearmodifiers "$1"
  wait_for 10 no_box || fail "the box stayed open"
}

# --- in front of the user: the download window is active when it ends; nothing announced
start_download in_front.mp3
echo finish >"$work/go"
wait_for 20 box >/dev/null || fail "no completion question in front of the user"
sleep 1
[ "$(notice_count)" -eq 0 ] || fail "announced in front of the user: $(cat "$notices")"
answer_box Escape
[ -s "$work/downloads/$name" ] || fail "$name was not saved"
echo "ok: a download that ends in front of the user asks its question, and nothing is announced"

# --- in the tray: done
start_download done.mp3
into_tray
echo finish >"$work/go"
wait_for 20 sh -c "[ \$(wc -l <'$notices') -ge 1 ]" || fail "no notification for the finished download"
[ "$(notice 1 summary)" = "다운로드 완료" ] || fail "summary $(notice 1 summary)"
[ "$(notice 1 body)" = "$name" ] || fail "body $(notice 1 body), not $name"
[ "$(notice 1 actions)" = '["open-folder", "폴더 열기"]' ] || fail "actions $(notice 1 actions)"
[ "$(notice 1 hints.desktop-entry)" = example.apps.Morvane ] || fail "hints $(notice 1 hints)"
[ "$(notice 1 app_icon)" = example.apps.Morvane ] || fail "app_icon $(notice 1 app_icon)"
b=$(wait_for 20 box >/dev/null && box) || fail "no completion question after the notification"
[ "$(xdotool getwindowname "$b")" = "다운로드 완료" ] || fail "the box after it: $(xdotool getwindowname "$b")"
answer_box Escape
echo "ok: done in the tray: \"다운로드 완료\" with $name, the folder action, the program's entry and icon; the question follows"

# The action: only our service's, for our notification, opens the download's folder.
gdbus emit --session --object-path /org/freedesktop/Notifications \
  --signal org.freedesktop.Notifications.ActionInvoked 1 "'open-folder'" >/dev/null
timeout 10 gdbus call --session --dest org.freedesktop.Notifications \
  --object-path /org/freedesktop/Notifications --method test.NotificationServer.InvokeAction \
  7 "'open-folder'" >/dev/null || fail "InvokeAction refused"
sleep 1
[ ! -s "$work/opened" ] || fail "opened for another sender or notification: $(cat "$work/opened")"
timeout 10 gdbus call --session --dest org.freedesktop.Notifications \
  --object-path /org/freedesktop/Notifications --method test.NotificationServer.InvokeAction \
  1 "'open-folder'" >/dev/null || fail "InvokeAction refused"
wait_for 10 test -s "$work/opened" || fail "the action opened nothing"
[ "$(cat "$work/opened")" = "file://$work/downloads/" ] || fail "the action opened $(cat "$work/opened")"
echo "ok: \"폴더 열기\" opens file://$work/downloads/; another sender's or id's action does nothing"
# A service that sends the action again (or once per click): the folder opened once.
invoke_action() {
  timeout 10 gdbus call --session --dest org.freedesktop.Notifications \
    --object-path /org/freedesktop/Notifications --method test.NotificationServer.InvokeAction \
    "$1" "'open-folder'" >/dev/null || fail "InvokeAction refused"
}
invoke_action 1
invoke_action 1
sleep 1
[ "$(wc -l <"$work/opened")" -eq 1 ] || fail "the repeated action opened again: $(cat "$work/opened")"
echo "ok: the action sent again opens nothing more"

# --- in the tray: failed
back_from_tray
start_download failed.mp3
into_tray
echo cut >"$work/go"
wait_for 20 sh -c "[ \$(wc -l <'$notices') -ge 2 ]" || fail "no notification for the failed download"
[ "$(notice 2 summary)" = "다운로드 실패" ] || fail "summary $(notice 2 summary)"
notice 2 body | grep -q '^서버가 연결을 닫아 끝까지 받지 못했습니다' || fail "body $(notice 2 body)"
answer_box Return
echo "ok: failed in the tray: \"다운로드 실패\" with the reason ($(notice 2 body | head -n 1))"

# --- behind another program's window: the window is shown but not active
back_from_tray
start_download behind.mp3
xmessage -name cover -geometry 600x300+0+0 "another program" >/dev/null 2>&1 &
cover_pid=$!
pids+=($cover_pid)
cover=$(for _ in $(seq 50); do xdotool search --onlyvisible --classname "^cover$" 2>/dev/null | head -n 1 | grep . && break; sleep 0.1; done)
[ -n "$cover" ] || fail "no other program's window"
activate "$cover"
viewable "$win" || fail "the window is not shown behind the other one"
echo finish >"$work/go"
wait_for 20 sh -c "[ \$(wc -l <'$notices') -ge 3 ]" || fail "no notification behind another window"
[ "$(notice 3 summary)" = "다운로드 완료" ] && [ "$(notice 3 body)" = behind.mp3 ] ||
  fail "notice $(notice 3 summary): $(notice 3 body)"
answer_box Escape
kill "$cover_pid"
echo "ok: behind another program's window: \"다운로드 완료\" with behind.mp3"

# --- no file manager: xdg-open fails, and a box says so
printf '#!/bin/sh\nprintf "%%s\\n" "$*" >>%s/opened\nexit 3\n' "$work" >"$work/bin/xdg-open"
invoke_action 3
wait_for 10 sh -c "[ \$(wc -l <'$work/opened') -ge 2 ]" || fail "the action ran no opener"
b=$(wait_for 10 box >/dev/null && box) || fail "no message after the opener failed"
[ "$(xdotool getwindowname "$b")" = "Morvane v2" ] || fail "the box: $(xdotool getwindowname "$b")"
answer_box Return
echo "ok: without a file manager a message follows the folder action"

# --- no notification service: the question comes as before, and nothing is said
kill "$notify_pid"
wait_for 5 sh -c "! kill -0 $notify_pid 2>/dev/null" || fail "the notification server did not end"
start_download no_service.mp3
into_tray
echo finish >"$work/go"
b=$(wait_for 20 box >/dev/null && box) || fail "no completion question without a notification service"
[ "$(xdotool getwindowname "$b")" = "다운로드 완료" ] || fail "the box: $(xdotool getwindowname "$b")"
answer_box Escape
[ "$(notice_count)" -eq 3 ] || fail "notices: $(cat "$notices")"
grep -qi 'dbus' "$work/morvane.log" && fail "complaints about the bus: $(grep -i dbus "$work/morvane.log")"
echo "ok: without a notification service the question comes, silently"

kill -TERM "$app_pid"
wait_exit 10
[ "$status" -eq 0 ] || fail "exit code $status"
echo "PASS"

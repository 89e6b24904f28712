#!/usr/bin/env bash
# The real binary under Xvfb and openbox: the download window is the active window once shown, so
# Alt+F4 during a transfer asks whether to cancel it, not whether to quit the program.
# usage: download_window_test.sh MORVANE DEMO_FEED_SERVER OUT_DIR
set -uo pipefail
morvane_bin=${1:?morvane executable}
server_bin=${2:?demo_feed_server executable}
out=${3:?output folder}
source "$(dirname "$0")/../support/desktop_session.sh"

need_tools
start_desktop
start_feed_server

# An episode server that takes its time: 2 MiB at 20 KiB/s, so the transfer is still running
# while the test looks, however slow the machine (bounded: it stops sending after 103 s).
coproc SLOW {
  exec /usr/bin/python3 -u -c '
import http.server, time
class Slow(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"
    def head(self):
        self.send_response(200)
        self.send_header("Content-Type", "audio/mpeg")
        self.send_header("Content-Length", str(2 << 20))
        self.end_headers()
    def do_HEAD(self):
        self.head()
    def do_GET(self):
        self.head()
        try:
            for _ in range(1024):
                self.wfile.write(bytes(2048))
                time.sleep(0.1)
        except OSError:
            pass
    def log_message(self, *args):
        pass
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Slow)
print("PORT", server.server_address[1])
server.serve_forever()
' 2>"$work/slow.log"
}
pids+=($SLOW_PID)
line=
read -r -t 10 -u "${SLOW[0]}" line
[[ $line =~ ^PORT\ ([0-9]+)$ ]] || fail "the slow episode server did not start"
slow_port=${BASH_REMATCH[1]}

mkdir -p "$work/downloads"
install_app <<<"$(printf '[MP3]\nSavePath=%s/\nPlayAfterDown=0\n' "$work/downloads")"
sed -i "s|^Format=.*|Format=http://127.0.0.1:$slow_port/ep_#Y4##M2##D2#.mp3|" "$ini"
launch_app
activate "$win"
# The list has the focus: Down picks the first episode, Ctrl+S downloads it.
xdotool key --clearmodifiers Down
xdotool key --clearmodifiers ctrl+s
# The save dialog: the program's active window, other than the main one.
save_dialog_active() {
  local active
  active=$(xdotool getactivewindow 2>/dev/null) && [ "$active" != "$win" ] &&
    [ "$(xdotool getwindowpid "$active" 2>/dev/null)" = "$app_pid" ]
}
wait_for 20 save_dialog_active || fail "no save dialog"
xdotool key --clearmodifiers Return # the offered name in the download folder

dl=$(find_window '^Download ep_' 20) || fail "no download window"
wait_for 10 is_active "$dl" ||
  fail "download window not active: active is $(xdotool getactivewindow getwindowname 2>/dev/null)"
echo "ok: the download window is active when shown"

# Alt+F4 goes to it: the question that comes is its own (transient for it), the program runs on.
xdotool key --clearmodifiers alt+F4
transient_for_download() {
  local w
  for w in $(xdotool search --all --onlyvisible --pid "$app_pid" 2>/dev/null); do
    [ "$w" = "$win" ] || [ "$w" = "$dl" ] && continue
    xprop -id "$w" WM_TRANSIENT_FOR 2>/dev/null | grep -qi "$(printf '0x%x$' "$dl")" && return 0
  done
  return 1
}
wait_for 20 transient_for_download || fail "Alt+F4 brought no question of the download window"
kill -0 "$app_pid" 2>/dev/null || fail "the program ended"
[ -n "$(find_window '^Download ep_' 1)" ] || fail "the download window closed"
echo "ok: Alt+F4 during the transfer asks the download window's question"
echo "PASS"

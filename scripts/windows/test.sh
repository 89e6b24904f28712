#!/usr/bin/env bash
# Builds the Windows copy (scripts/windows/build.sh --tests) and tries it under Wine: the Windows
# build's unit tests through ctest, then the portable morvane.exe on Xvfb with openbox against the
# loopback demo feed server (the caption, the feed's Korean titles, a download through the
# progress window equal to the served MP3, the close question, the ten keys beside the exe).
# Screenshots land in build/windows/smoke/.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
[ "${MORVANE_WINDOWS_NO_BUILD:-}" = 1 ] || bash scripts/windows/build.sh --tests
# The loopback feed and MP3 server, from the host build that made the generators.
cmake --build build/windows-host-tools --target demo_feed_server >/dev/null

version=$(sed -n 's/^project(Morvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
cache=${MORVANE_WINDOWS_CACHE:-/var/cache/morvane-windows}
qt_bin=$(ls -d "$cache"/qtbase-*/bin | head -n1)
curl_bin=$(ls -d "$cache"/curl-*/bin | head -n1)
gcc_dir=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
out=$root/build/windows/smoke
mkdir -p "$out"
rm -f "$out"/*.png "$out"/*.log

# A Wine prefix of our own, made after the Hangul font is installed (or every glyph is a box),
# and a null sound device, which MCI needs to open anything.
work=$(mktemp -d /tmp/morvane-wine.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  WINEPREFIX=$work/prefix wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export HOME=$work WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export LC_ALL=C.UTF-8 no_proxy='*' http_proxy= https_proxy=
printf 'pcm.!default { type null }\nctl.!default { type hw card 0 }\n' >"$HOME/.asoundrc"
wineboot -i >/dev/null 2>&1
wineserver -w

# A slow server for the player's stream test: the one-minute MP3 at 32 KiB/s (eight times its
# playing rate), so that the player starts before the file is whole. Bounded: one file at a time,
# and it ends with this script.
exec {slow}< <(
  exec /usr/bin/python3 -u -c '
import http.server, sys, time
data = open(sys.argv[1], "rb").read()
class Slow(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"
    def do_GET(self):
        self.send_response(200)
        self.send_header("Content-Type", "audio/mpeg")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        for i in range(0, len(data), 4096):
            self.wfile.write(data[i:i + 4096])
            time.sleep(4096 / 32768)
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), Slow)
print(server.server_address[1], flush=True)
server.serve_forever()' "$root/tests/fixtures/cbr_60s.mp3"
)
pids+=($!)
read -r -t 10 slow_port <&"$slow" || { echo "FAIL: the slow server did not start" >&2; exit 1; }

echo "--- unit tests under Wine"
MORVANE_TEST_STREAM_URL="http://127.0.0.1:$slow_port/orlo_20090421.mp3" WINEPATH="Z:$qt_bin;Z:$curl_bin;Z:$gcc_dir;Z:/usr/x86_64-w64-mingw32/lib" \
  QT_PLUGIN_PATH="Z:${qt_bin%/bin}/plugins" \
  ctest --test-dir build/windows/build --output-on-failure -j 4 ${MORVANE_WINDOWS_CTEST_ARGS:-}

# NSIS's stub is 32-bit and runs only where Wine has its 32-bit half; its contents are checked.
echo "--- the installer's contents"
listing=$(7z l "build/windows/morvane-$version-setup.exe")
for f in morvane.exe uninstall.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll libcurl.dll libstdc++-6.dll \
         plugins/platforms/qwindows.dll translations/qtbase_ko.qm qt.conf; do
  grep -qF " $f" <<<"$listing" || { echo "FAIL: the installer lacks $f" >&2; exit 1; }
done
echo "setup.exe: holds the program, its libraries and plugins, and the uninstaller"

echo "--- the portable copy under Wine"
fail() {
  echo "FAIL: $*" >&2
  [ -n "${DISPLAY:-}" ] && import -window root "$out/failure.png" 2>/dev/null
  cp "$work"/*.log "$out/" 2>/dev/null
  for w in $(xdotool search --name . 2>/dev/null); do echo "window $w: $(xdotool getwindowname "$w")"; done >&2
  exit 1
}
wait_for() { local n=$(($1 * 10)); shift; while ! "$@" 2>/dev/null; do n=$((n - 1)); [ $n -le 0 ] && return 1; sleep 0.1; done; }

Xvfb -displayfd 9 -screen 0 1280x800x24 -nolisten tcp 9>"$work/display" >/dev/null 2>&1 &
pids+=($!)
wait_for 10 test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=:$(head -n1 "$work/display")
openbox >/dev/null 2>&1 &
pids+=($!)

server=$root/build/windows-host-tools/tools/demo_feed_server/demo_feed_server
# Ends with its standard input, held open by this script.
coproc SERVER { exec "$server" 2>"$work/server.log"; }
pids+=("$SERVER_PID")
read -r -t 10 line <&"${SERVER[0]}" || fail "the demo feed server did not start"
[[ $line =~ ^PORT\ ([0-9]+)$ ]] || fail "the demo feed server said '$line'"
port=${BASH_REMATCH[1]}

app=$work/app
mkdir -p "$app" "$work/downloads"
unzip -q "build/windows/morvane-$version-portable.zip" -d "$app"
exe=$app/morvane-$version/morvane.exe
ini=$app/morvane-$version/morvane.ini
downloads_win=$(winepath -w "$work/downloads")
printf '[RSS]\r\nURL=http://127.0.0.1:%s/program/rss.php?pgNo=1\r\nFormat=http://127.0.0.1:%s/ruveda/mp3/2fm/orlo_#Y4##M2##D2#_down.mp3\r\n[MP3]\r\nSavePath=%s\\\r\nPlayAfterDown=0\r\n[UI]\r\nShowTaskbar=1\r\nShowTray=0\r\n' \
  "$port" "$port" "$downloads_win" >"$ini"
(cd "$(dirname "$exe")" && exec wine "$exe" </dev/null >"$work/morvane.log" 2>&1) &
app_pid=$!
pids+=("$app_pid")

main_window() { xdotool search --onlyvisible --name '^Morvane v2 - ver\.' | head -n1; }
wait_for 60 main_window || fail "no main window"
win=$(main_window)
caption=$(xdotool getwindowname "$win")
echo "caption: $caption"
[[ $caption =~ ^Morvane\ v2\ -\ ver\.\ [0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "caption '$caption'"
sleep 2
import -window root "$out/main_window.png"

# The titles: the list opened shows them (the screenshot); the feed was asked for.
xdotool windowactivate --sync "$win" >/dev/null 2>&1 || true
xdotool key --window "$win" F4 >/dev/null 2>&1 || true
sleep 1
import -window root "$out/episode_list.png"
# The list starts with nothing picked: the newest episode, picked from the open list.
xdotool key Home Return
sleep 0.5
echo "episode list: $out/episode_list.png"

# Ctrl+S: the save dialog offers the episode's name in SavePath; Enter takes it.
xdotool windowactivate --sync "$win" key --clearmodifiers ctrl+s
# Another window of ours in front (the native file dialog has no title).
dialog() { local w; w=$(xdotool getactivewindow 2>/dev/null) && [ -n "$w" ] && [ "$w" != "$win" ] && echo "$w"; }
wait_for 20 dialog || fail "no save dialog"
sleep 1
import -window root "$out/save_dialog.png"
xdotool key --clearmodifiers Return
downloaded() { ls "$work/downloads"/*.mp3 >/dev/null 2>&1 && ! ls "$work/downloads"/*.part >/dev/null 2>&1; }
wait_for 60 downloaded || fail "no download in $work/downloads: $(ls -la "$work/downloads")"
sleep 1
import -window root "$out/download_done.png"
file=$(ls "$work/downloads"/*.mp3 | head -n1)
cmp -s "$file" "$root/tests/fixtures/episode.mp3" || fail "the downloaded file differs from the served one"
echo "download: $(basename "$file"), equal to the served MP3"
# The end's question: play the file now? Yes (Alt+Y) plays it through MCI.
wait_for 10 dialog || fail "no question at the end of the download"
box=$(dialog)
xdotool windowactivate --sync "$box" key --clearmodifiers alt+y || true
sleep 2
# Playing, the time labels and the seek bar move: two pictures of the window a second apart differ.
xdotool windowactivate --sync "$win" >/dev/null 2>&1 || true
import -window "$win" "$work/playing1.png"
sleep 1.5
import -window "$win" "$out/playing.png"
changed=$(compare -metric AE "$work/playing1.png" "$out/playing.png" null: 2>&1 || true)
[ "${changed%% *}" != 0 ] 2>/dev/null || fail "nothing moves in the window while it should play"
echo "playing: the window changes as the file plays ($changed pixels in 1.5 s)"

# The close question: Alt+F4 asks, Enter (Yes) ends the program.
xdotool windowactivate --sync "$win" key --clearmodifiers alt+F4 || true
wait_for 10 dialog || fail "no close question"
import -window root "$out/close_question.png"
xdotool key --clearmodifiers Return
wait_for 20 sh -c "! kill -0 $app_pid" || fail "still running after Yes"
echo "closed after the confirmation"

for key in RSS/URL RSS/Format MP3/SavePath MP3/SaveLastPath MP3/PlayAfterDown UI/ShowTaskbar \
           UI/ShowTray UI/SaveLastPos UI/LastTop UI/LastLeft; do
  awk -v want="$key" -F= '
    { sub(/\r$/, "") }
    /^\[.*\]$/ { section = substr($0, 2, length($0) - 2); next }
    section "/" $1 == want { found = 1 }
    END { exit !found }' "$ini" || fail "settings file lacks $key: $(cat "$ini")"
done
cp "$ini" "$out/morvane.ini"
echo "settings file beside morvane.exe: ten keys"
echo "PASS"

#!/usr/bin/env bash
# Makes docs/main-window.png, the README's picture of the main window: the demo build on its
# demo feed, under Xvfb with openbox, playing the newest episode after `morvane --play-latest`,
# cropped to the window's frame. It needs the test tools
# (Xvfb, openbox, xdotool, x11-utils, imagemagick's import and convert), so it installs the
# --tests list.
# usage: bash scripts/screenshot.sh [OUTPUT.png]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
target=$(realpath -m "${1:-docs/main-window.png}")

bash scripts/install-deps.sh --tests

build=build/run
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMORVANE_TESTS=OFF -DMORVANE_BENCH=OFF >/dev/null
cmake --build "$build" --target morvane demo_feed_server

morvane_bin=$root/$build/app/morvane
server_bin=$root/$build/tools/demo_feed_server/demo_feed_server
out=$root/$build/screenshot # a failure's picture of the whole screen
# The session's helpers and its clean-up are written for scripts that check each step (fail).
set +e
source tests/support/desktop_session.sh
need_tools convert
start_desktop
start_feed_server
install_app </dev/null
launch_app
activate "$win"

# Today's episode as a listener starts it: a second start with --play-latest hands it to the
# running copy, which picks the newest episode in the list and plays it.
timeout 30 "$work/app/morvane" --play-latest >"$work/play_latest.log" 2>&1 ||
  fail "morvane --play-latest did not hand over"
sleep 3 # the address check, the open, a few seconds of the stream; the list and buttons paint

read -r left top < <(frame_corner "$win")
read -r width height < <(xwininfo -id "$win" | awk '/^  Width:/ { w = $2 } /^  Height:/ { h = $2 } END { print w, h }')
ext=$(xprop -id "$win" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.* = //p' | tr -d ' ')
IFS=, read -r l r t b <<<"${ext:-0,0,0,0}"
geometry=$((width + l + r))x$((height + t + b))+$left+$top

mkdir -p "$(dirname "$target")"
import -window root -crop "$geometry" +repage "$work/shot.png" || fail "import"
# A palette of 256 colours keeps the text sharp at a fraction of the size.
convert "$work/shot.png" -strip -dither None -colors 256 -define png:compression-level=9 \
  "PNG8:$target" || fail "convert"
echo "$target: $geometry, $(stat -c %s "$target") bytes"

#!/usr/bin/env bash
# Builds Morvane and runs it against the local demo feed server, so there is something to see
# without the show's real hosts. The program runs from demo/ (git-ignored): its settings file
# lives beside the executable, and only the feed address and the template are rewritten there,
# every other preference of an earlier demo run stays.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh

build=build/run
# Only the program and the demo server are built here, so tests and benchmarks that are
# half-written cannot hold the run up.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMORVANE_TESTS=OFF -DMORVANE_BENCH=OFF >/dev/null
cmake --build "$build" --target morvane demo_feed_server

# The server also ends by itself when this script goes away: its stdin is our pipe.
coproc DEMO { exec "$build/tools/demo_feed_server/demo_feed_server" --port 0; }
demo_pid=$DEMO_PID
cleanup() {
  kill "$demo_pid" 2>/dev/null || true
  wait "$demo_pid" 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 130' INT TERM

line=
read -r -t 10 -u "${DEMO[0]}" line || true
port=${line#PORT }
if [[ ! $line =~ ^PORT\ [0-9]+$ ]]; then
  echo "run-demo: the demo feed server did not start" >&2
  exit 1
fi
url="http://127.0.0.1:$port/program/rss.php?pgNo=1"
format="http://127.0.0.1:$port/ruveda/mp3/2fm/orlo_#Y4##M2##D2#_down.mp3"
echo "Demo feed: $url"

mkdir -p demo
cp -f "$build/app/morvane" demo/morvane

# Replace URL and Format in [RSS] (names match in any letter case, as the program reads them),
# keep every other line; written aside first so a failure never leaves half a file.
ini=demo/morvane.ini
touch "$ini"
awk -v url="$url" -v fmt="$format" '
  function trim(s) { gsub(/^[ \t]+|[ \t]+$/, "", s); return s }
  {
    t = $0; sub(/\r$/, "", t)
    if (t ~ /^[ \t]*\[.*\][ \t]*$/) {
      name = trim(t); name = substr(name, 2, length(name) - 2)
      inrss = (tolower(trim(name)) == "rss")
      print
      if (inrss && !done) { print "URL=" url; print "Format=" fmt; done = 1 }
      next
    }
    if (inrss) {
      key = t; sub(/=.*/, "", key); key = tolower(trim(key))
      if (key == "url" || key == "format") next
    }
    print
  }
  END { if (!done) { print "[RSS]"; print "URL=" url; print "Format=" fmt } }
' "$ini" > "$ini.new"
mv -f "$ini.new" "$ini"

status=0
"$root/demo/morvane" || status=$?
exit "$status"

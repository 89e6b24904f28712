#!/usr/bin/env bash
# The real binary's command line, with no display at all: --help and --version, a wrong option,
# a start without a display, and the settings file --help names for a portable copy, for a copy
# in a folder its user cannot write, and for a file the user points to.
# usage: command_line_test.sh MORVANE
set -uo pipefail

morvane_bin=${1:?morvane executable}
# Only the work folder and its clean-up: no X server, no bus.
source "$(dirname "$0")/../support/desktop_session.sh"
chmod 755 "$work"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM XDG_CONFIG_HOME
failures=0

# Counts instead of ending the run, so that one run reports every case.
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# run NAME EXPECTED_CODE PATTERN_ON_OUTPUT COMMAND...: stdout and stderr together, within 20 s.
run() {
  local name=$1 code=$2 pattern=$3 out status
  shift 3
  out=$(timeout 20 "$@" 2>&1)
  status=$?
  if [ "$status" -ne "$code" ]; then
    fail "$name: exit code $status, wanted $code; output: $out"
  elif ! grep -qE -- "$pattern" <<<"$out"; then
    fail "$name: no /$pattern/ in: $out"
  else
    echo "ok: $name"
  fi
}

mkdir "$work/portable"
cp "$morvane_bin" "$work/portable/morvane"
portable=$work/portable/morvane

run "--help" 0 "^  $work/portable/morvane\.ini\$" "$portable" --help
run "-h" 0 "--version" "$portable" -h
run "--version" 0 '^Morvane v2 [0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$' "$portable" --version
run "Qt's own options pass" 0 '^Morvane v2 ' "$portable" -platform offscreen --version
run "unknown option" 2 "Unknown option 'bogus'" "$portable" --bogus
run "two files" 2 '^Usage: morvane \[options\] \[FILE\]' "$portable" one.mp3 two.mp3
run "--play-latest with a file" 2 "cannot go together" "$portable" --play-latest one.mp3
run "--help names --sleep" 0 '^ +--sleep <minutes>' "$portable" --help
for bad in 601 -1 soon ""; do
  run "--sleep '$bad'" 2 "Option 'sleep' takes minutes from 0 to 600" "$portable" --sleep "$bad" --version
done
run "--sleep with --play-latest" 2 "cannot go with" "$portable" --sleep 30 --play-latest
# Runs that get as far as the start-up feed fetch it from a closed loopback port, never from
# the built-in address.
mkdir "$work/loopback"
printf '[RSS]\nURL=http://127.0.0.1:9/feed.xml\nFormat=http://127.0.0.1:9/#Y4##M2##D2#.mp3\n' \
  >"$work/loopback/morvane.ini"
loopback=(--settings "$work/loopback/morvane.ini")
run "no display" 1 'cannot connect to a display' "$portable" "${loopback[@]}"
# Fewer files than the toolkit needs to start: said plainly, before anything is opened.
run "open-file limit below 32" 1 'may open only 20 files; it needs at least 32' \
  bash -c 'ulimit -n 20 && exec "$@"' limit "$portable" "${loopback[@]}"
run "--settings" 0 "^  $work/elsewhere/old\.ini\$" "$portable" --settings "$work/elsewhere/old.ini" --help
[ -e "$work/portable/morvane.ini" ] && fail "a run that ended early wrote a settings file"

# A settings file that can never be one is a wrong command line, not a start on no file of its
# own (which would be a second copy outside the one-copy guard): the usage and code 2, before
# any display is looked for.
mkdir "$work/a-folder"
printf 'x' >"$work/plain"
for bad in "" "$work/a-folder" "$work/plain/morvane.ini" "$work/plain/sub/morvane.ini"; do
  run "--settings '$bad'" 2 '^Usage: morvane' "$portable" --settings "$bad"
  run "--settings='$bad'" 2 "settings" "$portable" "--settings=$bad" --version
done

# A folder its user cannot write: root-owned and run as nobody, or read-only for anyone else.
mkdir "$work/system"
cp "$morvane_bin" "$work/system/morvane"
as_user=()
home=$work/home
if [ "$(id -u)" -eq 0 ]; then
  if command -v setpriv >/dev/null && id nobody >/dev/null 2>&1; then
    as_user=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups)
  else
    echo "SKIP: no setpriv or no user nobody to run as"
    exit 77
  fi
else
  chmod 555 "$work/system"
fi
run "read-only folder" 0 "^  $home/\.config/morvane/morvane\.ini\$" \
  env HOME="$home" "${as_user[@]}" "$work/system/morvane" --help
chmod u+w "$work/system"
printf '[UI]\n' >"$work/system/morvane.ini"
[ "$(id -u)" -eq 0 ] || chmod 555 "$work/system"
run "read-only folder, file there" 0 "^  $work/system/morvane\.ini\$" \
  env HOME="$home" "${as_user[@]}" "$work/system/morvane" --help

[ "$failures" -eq 0 ] && echo PASS
exit $((failures > 0))

#!/usr/bin/env bash
# The .deb from this build: its name, Depends and Recommends, lintian without errors, then the
# binary extracted from it (dpkg-deb -x) run on Xvfb with openbox as an unprivileged user with a
# fresh HOME: the window appears with its desktop entry id, and at the end the settings are
# written under that HOME's configuration folder, never beside the installed binary.
# usage: package_test.sh BUILD_DIR DEMO_FEED_SERVER VERSION DESKTOP_ID
# Exit 77 (skipped) only when Xvfb is missing, or, run as root, there is no user nobody.
set -uo pipefail

build=${1:?build folder}
server_bin=${2:?demo_feed_server executable}
version=${3:?version}
id=${4:?desktop entry id}

out=$build/package_test
morvane_bin= # the package's own binary is run, not the build's
source "$(dirname "$0")/../../tests/support/desktop_session.sh"
need_tools cpack dpkg-deb lintian

# --- the package
timeout 120 cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/pkg" >"$work/cpack.log" 2>&1 ||
  fail "cpack"
deb=$work/pkg/morvane_${version}_amd64.deb
[ -f "$deb" ] || fail "no $(basename "$deb"): $(ls "$work/pkg")"
echo "package: $(basename "$deb")"

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for want in 'libmpv2' 'fonts-nanum | fonts-noto-cjk' 'qt6-translations-l10n' 'libqt6widgets6' 'libcurl4'; do
  grep -qF -- "$want" <<<"$depends" || fail "Depends lacks '$want'"
done

recommends=$(dpkg-deb -f "$deb" Recommends)
grep -qF qt6-wayland <<<"$recommends" || fail "Recommends lacks qt6-wayland: '$recommends'"

timeout 120 lintian --display-info "$deb" >"$work/lintian.log" 2>&1
grep -E '^[EW]: ' "$work/lintian.log"
grep -q '^E: ' "$work/lintian.log" && fail "lintian reports errors"
echo "lintian: no errors"

# --- extracted into a root owned by root (or read-only), as a package puts it in /usr/bin
chmod 755 "$work"
dpkg-deb -x "$deb" "$work/root" || fail "dpkg-deb -x"
exe=$work/root/usr/bin/morvane
[ -x "$exe" ] || fail "no usr/bin/morvane in the package"

home=$work/home
mkdir -m 700 "$home" "$work/run"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  command -v setpriv >/dev/null && id nobody >/dev/null 2>&1 || { echo "SKIP: no setpriv or no user nobody"; exit 77; }
  chown nobody "$home" "$work/run"
  as_user=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups)
else
  chmod -R a-w "$work/root"
fi

# --- X server, window manager, demo feed
start_desktop
start_feed_server

# Where the user's settings will be, as --help of the installed binary says.
user_env=(env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$work/run" DISPLAY="$DISPLAY"
          QT_QPA_PLATFORM=xcb LANG=C.UTF-8 no_proxy='*' ASAN_OPTIONS=detect_leaks=0)
ini=$home/.config/morvane/morvane.ini
help=$("${user_env[@]}" "${as_user[@]}" "$exe" --help 2>&1) || fail "--help: $help"
grep -qxF "  $ini" <<<"$help" || fail "--help does not name $ini: $help"

# Only the feed address, so the run stays on loopback; the program writes the rest.
"${as_user[@]}" mkdir -p "$home/.config/morvane"
printf '[RSS]\nURL=http://127.0.0.1:%s/program/rss.php?pgNo=1\n' "$port" |
  "${as_user[@]}" tee "$ini" >/dev/null

"${user_env[@]}" "${as_user[@]}" "$exe" >"$work/morvane.log" 2>&1 &
app_pid=$!
pids+=($app_pid)
win=$(find_window '^Morvane v2 - ver\. ' 20) || fail "no main window within 20 s"
echo "window: $(xdotool getwindowname "$win"), WM_CLASS $(xprop -id "$win" WM_CLASS | cut -d= -f2)"

# --- close through the window manager, answer Yes
box=$(ask_to_close "$win") || fail "no close confirmation"
activate "$box"
xdotool key --clearmodifiers Return
wait_exit 15
[ "$status" -eq 0 ] || fail "exit code $status"

grep -qE '^LastTop=-?[0-9]+\r?$' "$ini" && grep -qE '^SavePath=' "$ini" ||
  fail "settings not written to $ini: $(cat "$ini")"
grep -qxF "SavePath=$home/Downloads/" <(tr -d '\r' <"$ini") ||
  fail "default download folder: $(grep SavePath "$ini")"
[ "$(id -u)" -eq 0 ] && { [ "$(stat -c %U "$ini")" = nobody ] || fail "settings file owned by $(stat -c %U "$ini")"; }
[ -e "$work/root/usr/bin/morvane.ini" ] && fail "a settings file appeared beside the installed binary"
echo "settings: $ini ($(grep -cE '^[A-Za-z]+=' "$ini") keys), downloads default to $home/Downloads/"
echo PASS

#!/usr/bin/env bash
# `cmake --install` into a temporary prefix: every file an installed copy consists of, in its
# place, the desktop entry and the metainfo accepted by their validators, the icons at their
# sizes, the installed binary answering --version.
# usage: install_test.sh BUILD_DIR DESKTOP_ID
set -uo pipefail

build=${1:?build folder}
id=${2:?desktop entry id}
for tool in desktop-file-validate appstreamcli identify; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is missing"; exit 77; }
done

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$prefix/install.log" 2>&1 ||
  fail "cmake --install: $(tail -n 20 "$prefix/install.log")"

for f in bin/morvane \
         share/applications/$id.desktop \
         share/icons/hicolor/scalable/apps/$id.svg \
         share/icons/hicolor/48x48/apps/$id.png \
         share/icons/hicolor/256x256/apps/$id.png \
         share/metainfo/$id.metainfo.xml \
         share/man/man1/morvane.1.gz \
         share/doc/morvane/copyright share/doc/morvane/changelog.gz; do
  [ -f "$prefix/$f" ] || fail "not installed: $f"
done
[ -x "$prefix/bin/morvane" ] || fail "bin/morvane is not executable"
echo "installed: $(cd "$prefix" && find . -type f ! -name install.log | sort | tr '\n' ' ')"

out=$(desktop-file-validate "$prefix/share/applications/$id.desktop" 2>&1)
[ $? -eq 0 ] && [ -z "$out" ] || fail "desktop-file-validate: $out"
grep -qx 'Categories=AudioVideo;Audio;Player;' "$prefix/share/applications/$id.desktop" ||
  fail "desktop entry categories"
grep -qx "Icon=$id" "$prefix/share/applications/$id.desktop" || fail "desktop entry icon"
echo "desktop entry: valid"

out=$(appstreamcli validate --no-net --explain "$prefix/share/metainfo/$id.metainfo.xml" 2>&1) ||
  fail "appstreamcli validate: $out"
echo "metainfo: $(tail -n 1 <<<"$out")"

for size in 48 256; do
  got=$(identify -format '%wx%h' "$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png")
  [ "$got" = "${size}x${size}" ] || fail "the ${size} px icon is $got"
done

zcat "$prefix/share/man/man1/morvane.1.gz" | grep -q '^\.TH MORVANE 1' || fail "man page"

version=$(env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/morvane" --version 2>&1) ||
  fail "installed binary --version: $version"
[[ $version =~ ^Morvane\ v2\ [0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "--version: $version"
echo "installed binary: $version"
echo PASS

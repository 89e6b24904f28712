#!/usr/bin/env bash
# Installs the Debian packages that are missing. Without options: what building and running the
# program and the demo need (scripts/run-demo.sh, scripts/run-real.sh). --package adds what cpack
# needs for the .deb (packaging/build-deb.sh); --tests adds that and every tool the tests, the
# benchmarks and scripts/screenshot.sh use (scripts/test.sh).
# Idempotent: apt-get runs only when something is missing, and says nothing otherwise.
# usage: install-deps.sh [--package | --tests]
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  # Qt; its CMake files want OpenGL's headers. The SVG icon engine, for a desktop icon theme
  # drawn in SVG; qt6-wayland, the platform of a Wayland session without X.
  qt6-base-dev qt6-base-dev-tools libgl-dev libqt6svg6 qt6-wayland qt6-translations-l10n
  # Frame extents and the taskbar state (optional in CMake, but the window needs them on X11).
  libxcb1-dev
  libcurl4-openssl-dev libmpv-dev librapidxml-dev
  # The demo feed server; cpp-httplib's pkg-config file requires openssl.
  libcpp-httplib-dev libssl-dev
  # Without a Hangul font every caption is boxes.
  fonts-nanum
)
package_tools=(
  dpkg-dev file # dpkg-shlibdeps, and the file utility cpack's shlibdeps step runs
)
test_tools=(
  clang libclang-rt-14-dev # the sanitized and fuzz build
  clang-format             # the format check
  libbenchmark-dev curl    # the benchmarks; the download benchmark races the curl CLI
  libsm-dev libice-dev     # the session-end test's session manager
  xvfb openbox x11-utils xdotool imagemagick trayer weston
  dbus libglib2.0-bin python3-gi # private session buses, gdbus, the status notifier stand-in
  at-spi2-core python3-pyatspi gir1.2-atspi-2.0 # the screen reader tests
  desktop-file-utils appstream lintian # the install and package checks
  librsvg2-bin # rsvg-convert, to draw the icon PNGs again from the SVG
)

case "${1:-}" in
  '') ;;
  --package) packages+=("${package_tools[@]}") ;;
  --tests) packages+=("${package_tools[@]}" "${test_tools[@]}") ;;
  *) echo "usage: $0 [--package | --tests]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null

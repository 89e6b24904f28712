#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the program need.
# Idempotent: apt-get runs only when something is missing, and says nothing otherwise.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6svg6 qt6-qpa-plugins qt6-wayland
  libgl-dev libxcb1-dev libx11-xcb-dev libsm-dev libice-dev
  libcurl4-openssl-dev libmpv-dev librapidxml-dev libcpp-httplib-dev libssl-dev
  libbenchmark-dev curl
  clang libclang-rt-14-dev
  fonts-nanum
  xvfb xauth openbox trayer x11-utils xdotool imagemagick weston
  dbus libglib2.0-bin at-spi2-core python3-gi python3-pyatspi gir1.2-atspi-2.0
  desktop-file-utils appstream lintian dpkg-dev fakeroot file librsvg2-bin qt6-translations-l10n
)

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

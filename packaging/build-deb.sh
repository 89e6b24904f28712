#!/usr/bin/env bash
# Builds the Debian package in build/package (an optimised build with the package option on)
# and, with --install, installs it with apt-get.
# usage: bash packaging/build-deb.sh [--install]
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh --package

build=build/package
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DMORVANE_PACKAGE=ON -DMORVANE_TESTS=OFF -DMORVANE_BENCH=OFF >/dev/null
cmake --build "$build" --target morvane morvane_packaging_files
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls -t "$build"/morvane_*_amd64.deb | head -n 1)
echo "package: $deb"

if [ "${1:-}" = --install ]; then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get install -y "./$deb"
fi

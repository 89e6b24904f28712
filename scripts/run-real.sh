#!/usr/bin/env bash
# Builds Morvane and runs it with its real defaults; its settings file is build/run/app/morvane.ini.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh

build=build/run
# Only the program is built here, so tests and benchmarks that are half-written cannot hold it up.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMORVANE_TESTS=OFF -DMORVANE_BENCH=OFF >/dev/null
cmake --build "$build" --target morvane
exec "$build/app/morvane"

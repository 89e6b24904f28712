#!/usr/bin/env bash
# Installs what is missing, checks every C++ file against .clang-format, builds with clang under
# ASan/UBSan (warnings are errors, fuzz targets included) and runs every test, the Xvfb smoke test
# among them.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh --tests

# Every C++ file as .clang-format has it, before anything is built.
bash scripts/check-format.sh

# The optimised binary as the package ships it (packaging/build-deb.sh builds the same tree): the
# smoke and media-control scripts run it too, since it takes paths the sanitizers rule out.
shipped=build/package
cmake -S . -B "$shipped" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DMORVANE_PACKAGE=ON -DMORVANE_TESTS=OFF -DMORVANE_BENCH=OFF >/dev/null
cmake --build "$shipped" --target morvane

build=build/ci
cmake -S . -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ \
  -DMORVANE_WERROR=ON -DMORVANE_SANITIZE=ON -DMORVANE_FUZZ=ON \
  -DMORVANE_SHIPPED_BINARY="$PWD/$shipped/app/morvane" >/dev/null
cmake --build "$build"

jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@"

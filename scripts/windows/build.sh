#!/usr/bin/env bash
# Cross-builds Morvane for 64-bit Windows on Debian 12 and packages it:
#   build/windows/morvane-<version>-portable.zip   (morvane.exe keeps morvane.ini beside itself)
#   build/windows/morvane-<version>-setup.exe      (NSIS: Start-menu entry, uninstaller)
# Installs what it needs with apt-get, fetches Debian's sources of Qt and libcurl, and builds them
# once into $MORVANE_WINDOWS_CACHE (default /var/cache/morvane-windows), one folder per version,
# flag set and compiler, so a later run only builds Morvane itself.
# usage: build.sh [--tests]   (--tests also builds the Core unit tests for Wine)
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
with_tests=OFF
case "${1:-}" in
  '') ;;
  --tests) with_tests=ON ;;
  *) echo "usage: $0 [--tests]" >&2; exit 2 ;;
esac

cache=${MORVANE_WINDOWS_CACHE:-/var/cache/morvane-windows}
triple=x86_64-w64-mingw32
jobs=$(nproc)
export DEBIAN_FRONTEND=noninteractive
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi

# --- what the build and the Wine tests need, beside the Linux build's own packages ---
bash scripts/install-deps.sh --tests
packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
          mingw-w64-x86-64-dev wine wine64 nsis zip unzip p7zip-full dpkg-dev xvfb openbox fonts-nanum
          # What Wine plays MP3 through (its DirectShow runs on GStreamer).
          gstreamer1.0-plugins-base gstreamer1.0-plugins-good)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Debian's source packages, for the libraries Debian ships no MinGW build of.
debsrc=/etc/apt/sources.list.d/morvane-deb-src.sources
if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list; then
  printf '%s\n' 'Types: deb-src' 'URIs: http://deb.debian.org/debian' \
    'Suites: bookworm bookworm-updates' 'Components: main' \
    'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg' | $SUDO tee "$debsrc" >/dev/null
  $SUDO apt-get update -qq
fi

compiler=$($triple-g++-posix --version | head -n1)
# A folder's key: the recipe's text (its flags) and the compiler's version.
key() { printf '%s\n%s\n' "$compiler" "$1" | sha256sum | cut -c1-12; }

# The newest version of Debian source package $1 that apt knows.
source_version() {
  apt-cache showsrc "$1" | awk '/^Version:/ {print $2}' | sort -V | tail -n1
}

# Unpacks Debian's source package $1 at version $2 into $cache/src (once).
fetch_source() {
  local pkg=$1 version=$2 dir=$cache/src/$1-$2
  if [ ! -f "$dir/.unpacked" ]; then
    rm -rf "$dir.tmp" && mkdir -p "$dir.tmp"
    (cd "$dir.tmp" && apt-get source -qq --only-source "$pkg=$version" >/dev/null)
    rm -rf "$dir" && mv "$(find "$dir.tmp" -mindepth 1 -maxdepth 1 -type d | head -n1)" "$dir"
    rm -rf "$dir.tmp"
    touch "$dir/.unpacked"
  fi
  echo "$dir"
}

# --- Qt: Core, Gui, Widgets, Network (Schannel), Test, the windows platform plugin ---
# The host's Qt (the build tools) must be the same version.
qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev)
qt_version=${qt_version#*:}
qt_flags=(-DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DBUILD_SHARED_LIBS=ON
  -DCMAKE_BUILD_TYPE=Release -DQT_QMAKE_TARGET_MKSPEC=win32-g++
  # Debian's source leaves out wintab.h; D-Bus, OpenGL, OpenSSL and ICU are not used.
  -DFEATURE_tabletevent=OFF -DFEATURE_dbus=OFF -DFEATURE_opengl=OFF -DFEATURE_dynamicgl=OFF
  -DFEATURE_openssl=OFF
  -DFEATURE_schannel=ON -DFEATURE_icu=OFF -DFEATURE_sql=OFF -DFEATURE_printsupport=OFF
  -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_testlib_selfcover=OFF
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF
  -DFEATURE_system_jpeg=OFF -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF)
qt_prefix=$cache/qtbase-${qt_version%%+*}-$(key "$qt_version ${qt_flags[*]}")
if [ ! -f "$qt_prefix/.built" ]; then
  src=$(fetch_source qt6-base "$qt_version")
  echo "Building Qt $qt_version for Windows into $qt_prefix (once; about 25 CPU-minutes)"
  # A build cut short goes on where it stopped.
  rm -rf "$qt_prefix"
  cmake -S "$src" -B "$qt_prefix.build" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_INSTALL_PREFIX="$qt_prefix" -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    "${qt_flags[@]}" >"$qt_prefix.log" 2>&1 || { tail -n 40 "$qt_prefix.log"; exit 1; }
  cmake --build "$qt_prefix.build" --parallel "$jobs" >>"$qt_prefix.log" 2>&1 || { tail -n 40 "$qt_prefix.log"; exit 1; }
  cmake --install "$qt_prefix.build" >>"$qt_prefix.log" 2>&1
  rm -rf "$qt_prefix.build"
  touch "$qt_prefix/.built"
fi

# --- libcurl on Schannel (no OpenSSL), loaded at the first request as on Linux ---
curl_version=$(source_version curl)
curl_flags=(-DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF
  -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_ZLIB=OFF -DCURL_USE_LIBSSH2=OFF
  -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF -DCURL_DISABLE_LDAP=ON -DENABLE_MANUAL=OFF
  -DCURL_CA_PATH=none -DCURL_CA_BUNDLE=none)
curl_prefix=$cache/curl-${curl_version%%-*}-$(key "$curl_version ${curl_flags[*]}")
if [ ! -f "$curl_prefix/.built" ]; then
  src=$(fetch_source curl "$curl_version")
  echo "Building libcurl $curl_version for Windows into $curl_prefix (once)"
  rm -rf "$curl_prefix" "$curl_prefix.build"
  cmake -S "$src" -B "$curl_prefix.build" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_INSTALL_PREFIX="$curl_prefix" "${curl_flags[@]}" >"$curl_prefix.log" 2>&1 \
    || { tail -n 40 "$curl_prefix.log"; exit 1; }
  cmake --build "$curl_prefix.build" --parallel "$jobs" >>"$curl_prefix.log" 2>&1 || { tail -n 40 "$curl_prefix.log"; exit 1; }
  cmake --install "$curl_prefix.build" >>"$curl_prefix.log" 2>&1
  rm -rf "$curl_prefix.build"
  touch "$curl_prefix/.built"
fi
[ "${MORVANE_WINDOWS_DEPS_ONLY:-}" = 1 ] && exit 0

# --- the generators, built for this machine ---
host=build/windows-host-tools
cmake -S . -B "$host" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMORVANE_TESTS=OFF -DMORVANE_BENCH=OFF >/dev/null
cmake --build "$host" --target gen_cp949_table gen_app_icon >/dev/null
mkdir -p "$host/bin"
cp -p "$host/tools/cp949_table/gen_cp949_table" "$host/tools/app_icon/gen_app_icon" "$host/bin/"

# --- Morvane for Windows ---
out=build/windows
cross=$out/build
mkdir -p "$cross"
convert packaging/icons/example.apps.Morvane-256.png -define icon:auto-resize=256,48,32,16 "$cross/morvane.ico"
export MORVANE_WINDOWS_PREFIX="$qt_prefix;$curl_prefix"
cmake -S . -B "$cross" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DMORVANE_WINDOWS_PREFIX="$qt_prefix;$curl_prefix" -DCMAKE_PREFIX_PATH="$qt_prefix" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DMORVANE_HOST_TOOLS="$root/$host/bin" -DMORVANE_TESTS=$with_tests \
  -DCMAKE_CROSSCOMPILING_EMULATOR=wine >/dev/null
cmake --build "$cross"

# --- the folder a user gets: the program, its libraries, Qt's plugins and Korean texts ---
version=$(sed -n 's/^project(Morvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
stage=$out/morvane-$version
rm -rf "$stage" && mkdir -p "$stage/plugins/platforms" "$stage/plugins/styles" "$stage/translations"
cp "$cross/app/morvane.exe" "$curl_prefix/bin/libcurl.dll" "$stage/"
for dll in Qt6Core Qt6Gui Qt6Widgets; do cp "$qt_prefix/bin/$dll.dll" "$stage/"; done
cp "$qt_prefix/plugins/platforms/qwindows.dll" "$stage/plugins/platforms/"
cp "$qt_prefix/plugins/styles/qwindowsvistastyle.dll" "$stage/plugins/styles/"
gcc_dir=$(dirname "$($triple-g++-posix -print-libgcc-file-name)")
cp "$gcc_dir/libstdc++-6.dll" "$gcc_dir/libgcc_s_seh-1.dll" "/usr/$triple/lib/libwinpthread-1.dll" "$stage/"
cp /usr/share/qt6/translations/qtbase_ko.qm /usr/share/qt6/translations/qt_ko.qm "$stage/translations/"
printf '[Paths]\r\nPrefix=.\r\nPlugins=plugins\r\nTranslations=translations\r\n' >"$stage/qt.conf"
$triple-strip "$stage"/*.dll "$stage"/plugins/*/*.dll "$stage/morvane.exe"

# The portable copy: unpacked anywhere the user may write, it keeps morvane.ini beside morvane.exe.
zip_file=$out/morvane-$version-portable.zip
rm -f "$zip_file"
(cd "$out" && zip -qr9 "$(basename "$zip_file")" "$(basename "$stage")")
setup=$out/morvane-$version-setup.exe
makensis -V2 -DVERSION="$version" -DSTAGE="$root/$stage" \
  -DOUTFILE="$root/$setup" packaging/windows/morvane.nsi >/dev/null
ls -l "$zip_file" "$setup" | awk '{print $5, $9}'

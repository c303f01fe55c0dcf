#!/usr/bin/env bash
# The Windows SDK: Qt (base and SVG), QCoro and QtKeychain cross-built with Debian's MinGW-w64 (posix threads),
# with host tools of the same Qt release, from Debian's own source packages. Sourced by
# scripts/windows; `tarnel_windows_sdk` builds what is missing and prints the SDK's folder.
#
# The SDK lives outside the clone, in ${TARNEL_CACHE:-${XDG_CACHE_HOME:-~/.cache}/tarnel}:
#   sources/                      the downloaded source packages (shared by every recipe)
#   apt/                          a private apt configuration: its own sources list, lists and
#                                 cache; the machine's own sources are never read or changed
#   windows-sdk-<recipe hash>/    host/ (the host tools), qt/ (Qt, QCoro, QtKeychain for Windows),
#                                 include/ (newer UI Automation headers), logs/, and
#                                 a stamp per finished step, so that a cut run resumes
# The hash covers this file, so a changed recipe builds a new SDK beside the old one.
set -euo pipefail

# The suite whose source pool serves all five packages at one Qt release (see docs/architecture.md).
tarnel_sdk_suite=trixie
tarnel_sdk_qt_version=6.8.2
tarnel_sdk_packages=(qt6-base qt6-svg qcoro qtkeychain mingw-w64)

tarnel_sdk_cache() { echo "${TARNEL_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tarnel}"; }

tarnel_sdk_dir() {
  # TARNEL_WINDOWS_SDK names another folder (for work on the recipe itself).
  [ -n "${TARNEL_WINDOWS_SDK:-}" ] && { echo "$TARNEL_WINDOWS_SDK"; return; }
  local hash
  hash=$(sha256sum "${BASH_SOURCE[0]}" | cut -c1-12)
  echo "$(tarnel_sdk_cache)/windows-sdk-$hash"
}

# Runs apt-get on the private configuration only.
tarnel_sdk_apt() {
  local apt
  apt="$(tarnel_sdk_cache)/apt"
  apt-get \
    -o Dir::Etc::SourceList="$apt/sources.list" -o Dir::Etc::SourceParts="$apt/sources.list.d" \
    -o Dir::Etc::Preferences=/dev/null -o Dir::Etc::PreferencesParts="$apt/preferences.d" \
    -o Dir::State="$apt/state" -o Dir::State::Lists="$apt/lists" \
    -o Dir::State::status=/dev/null -o Dir::Cache="$apt/cache" \
    -o APT::Sandbox::User="$(id -un)" -o Debug::NoLocking=1 "$@"
}

# Downloads the source packages (once) into sources/.
tarnel_sdk_fetch() {
  local cache apt sources package
  cache=$(tarnel_sdk_cache)
  apt="$cache/apt"
  sources="$cache/sources"
  local missing=()
  for package in "${tarnel_sdk_packages[@]}"; do
    compgen -G "$sources/${package}_*.dsc" >/dev/null || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  mkdir -p "$apt"/{sources.list.d,preferences.d,state,lists/partial,cache/archives/partial} "$sources"
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg]" \
    "http://deb.debian.org/debian $tarnel_sdk_suite main" >"$apt/sources.list"
  echo "Fetching the source packages ${missing[*]} ($tarnel_sdk_suite)" >&2
  tarnel_sdk_apt -qq update
  (cd "$sources" && tarnel_sdk_apt -qq source --download-only "${missing[@]}")
  # Qt's parts and its host tools must be one release: a suite that moved on stops here.
  for package in qt6-base qt6-svg; do
    compgen -G "$sources/${package}_${tarnel_sdk_qt_version}[+-]*.dsc" >/dev/null || {
      echo "The $tarnel_sdk_suite source of $package is not Qt $tarnel_sdk_qt_version:" \
        "$(cd "$sources" && ls ${package}_*.dsc); update the recipe in ${BASH_SOURCE[0]}" >&2
      return 1
    }
  done
}

# tarnel_sdk_unpack PACKAGE DIR: the upstream tarball of PACKAGE, unpacked into DIR.
tarnel_sdk_unpack() {
  local tarball
  tarball=$(compgen -G "$(tarnel_sdk_cache)/sources/${1}_*.orig.tar.*" | head -1)
  rm -rf "$2" && mkdir -p "$2"
  tar -xf "$tarball" -C "$2" --strip-components=1
}

# Runs a step once: tarnel_sdk_step NAME COMMAND... (a stamp marks it done).
tarnel_sdk_step() {
  local name=$1
  shift
  [ -e "$sdk/stamps/$name" ] && return 0
  echo "== Windows SDK: $name" >&2
  local started=$SECONDS
  "$@"
  mkdir -p "$sdk/stamps"
  touch "$sdk/stamps/$name"
  echo "== Windows SDK: $name took $((SECONDS - started)) s" >&2
}

# What neither Qt build needs: the program uses Core, Gui, Widgets, Network and Svg.
tarnel_sdk_qt_common=(
  -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
  -DQT_GENERATE_SBOM=OFF
  -DFEATURE_sql=OFF -DFEATURE_testlib=OFF -DFEATURE_printsupport=OFF -DFEATURE_dbus=OFF
  -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_opengl=OFF -DFEATURE_vulkan=OFF
  -DFEATURE_icu=OFF -DFEATURE_glib=OFF -DFEATURE_zstd=OFF
  -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF
)

tarnel_sdk_jobs() { echo "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"; }

# The host tools (moc, rcc, uic, ...) of the same release, for the build machine: only the tools
# and what they link, built in a tree that is its own prefix, which the cross builds take as
# QT_HOST_PATH. Half of a whole qtbase build; the object files go afterwards.
tarnel_sdk_host_tools() {
  local src="$sdk/work/qtbase" build="$sdk/host"
  tarnel_sdk_unpack qt6-base "$src"
  rm -rf "$build"
  cmake -S "$src" -B "$build" "${tarnel_sdk_qt_common[@]}" -DCMAKE_INSTALL_PREFIX="$build" \
    -DFEATURE_xcb=OFF -DFEATURE_xlib=OFF -DFEATURE_wayland=OFF -DFEATURE_eglfs=OFF \
    -DFEATURE_linuxfb=OFF -DFEATURE_vnc=OFF -DFEATURE_evdev=OFF -DFEATURE_libinput=OFF \
    -DFEATURE_network=OFF \
    -DFEATURE_system_pcre2=OFF -DFEATURE_system_zlib=ON >"$sdk/logs/host-configure.log"
  cmake --build "$build" --target host_tools --parallel "$(tarnel_sdk_jobs)" \
    >"$sdk/logs/host-build.log"
  find "$build" -name '*.o' -delete
}

# Newer UI Automation headers than Debian 12's MinGW-w64 has: Qt's accessibility bridge needs
# ISelectionProvider2 and friends, and the older uiautomationcoreapi.h names a parameter `new`.
tarnel_sdk_uia_headers() {
  local src="$sdk/work/mingw-w64"
  tarnel_sdk_unpack mingw-w64 "$src"
  mkdir -p "$sdk/include"
  cp "$src"/mingw-w64-headers/include/uiautomation*.h "$sdk/include/"
  rm -rf "$src"
}

# The toolchain of the SDK's builds: the project's MinGW-w64 file, plus the newer headers.
tarnel_sdk_toolchain() {
  cat >"$sdk/toolchain.cmake" <<EOF
include("$tarnel_sdk_source/cmake/mingw-w64-x86_64.cmake")
list(APPEND CMAKE_FIND_ROOT_PATH "$sdk/qt")
set(CMAKE_C_FLAGS_INIT "-isystem $sdk/include")
set(CMAKE_CXX_FLAGS_INIT "-isystem $sdk/include")
EOF
  # The project's toolchain file is copied in, so that the SDK does not follow later edits of it.
  cp "$tarnel_sdk_source/cmake/mingw-w64-x86_64.cmake" "$sdk/mingw-w64-x86_64.cmake"
  sed -i "s|$tarnel_sdk_source/cmake/mingw-w64-x86_64.cmake|$sdk/mingw-w64-x86_64.cmake|" \
    "$sdk/toolchain.cmake"
}

tarnel_sdk_cross=()
tarnel_sdk_cross_args() {
  tarnel_sdk_cross=(-DCMAKE_TOOLCHAIN_FILE="$sdk/toolchain.cmake" -DQT_HOST_PATH="$sdk/host"
    -DCMAKE_INSTALL_PREFIX="$sdk/qt" -DCMAKE_PREFIX_PATH="$sdk/qt")
}

# Qt for Windows. Tablet events need wintab, which Debian's repacked source leaves out; the
# hardening features that Debian's MinGW-w64 cannot build (an internal compiler error in the
# bundled PCRE2 with CET and stack-clash protection, no __stack_chk_fail without libssp) are off.
tarnel_sdk_qtbase() {
  local src="$sdk/work/qtbase" build="$sdk/work/qtbase-build"
  [ -d "$src" ] || tarnel_sdk_unpack qt6-base "$src"
  rm -rf "$build"
  cmake -S "$src" -B "$build" "${tarnel_sdk_qt_common[@]}" "${tarnel_sdk_cross[@]}" \
    -DFEATURE_tabletevent=OFF -DFEATURE_intelcet=OFF -DFEATURE_stack_clash_protection=OFF \
    -DFEATURE_stack_protector=OFF -DFEATURE_openssl=OFF -DFEATURE_schannel=ON \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF \
    -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF -DFEATURE_system_harfbuzz=OFF \
    -DFEATURE_system_freetype=OFF -DFEATURE_system_doubleconversion=OFF \
    -DFEATURE_system_libb2=OFF -DFEATURE_freetype=OFF -DFEATURE_dynamicgl=OFF \
    -DFEATURE_tuiotouch=OFF -DFEATURE_networklistmanager=OFF \
    >"$sdk/logs/qtbase-configure.log"
  cmake --build "$build" --parallel "$(tarnel_sdk_jobs)" >"$sdk/logs/qtbase-build.log"
  cmake --install "$build" >"$sdk/logs/qtbase-install.log"
  rm -rf "$build" "$src"
}

tarnel_sdk_qtsvg() {
  local src="$sdk/work/qtsvg" build="$sdk/work/qtsvg-build"
  tarnel_sdk_unpack qt6-svg "$src"
  rm -rf "$build"
  "$sdk/qt/bin/qt-cmake" -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF >"$sdk/logs/qtsvg-configure.log"
  cmake --build "$build" --parallel "$(tarnel_sdk_jobs)" >"$sdk/logs/qtsvg-build.log"
  cmake --install "$build" >"$sdk/logs/qtsvg-install.log"
  rm -rf "$build" "$src"
}

tarnel_sdk_qcoro() {
  local src="$sdk/work/qcoro" build="$sdk/work/qcoro-build"
  tarnel_sdk_unpack qcoro "$src"
  rm -rf "$build"
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${tarnel_sdk_cross[@]}" \
    -DUSE_QT_VERSION=6 -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF -DQCORO_BUILD_TESTING=OFF \
    -DQCORO_BUILD_EXAMPLES=OFF \
    -DQCORO_WITH_QTDBUS=OFF -DQCORO_WITH_QML=OFF -DQCORO_WITH_QTQUICK=OFF \
    -DQCORO_WITH_QTWEBSOCKETS=OFF -DQCORO_WITH_QTTEST=OFF >"$sdk/logs/qcoro-configure.log"
  cmake --build "$build" --parallel "$(tarnel_sdk_jobs)" >"$sdk/logs/qcoro-build.log"
  cmake --install "$build" >"$sdk/logs/qcoro-install.log"
  rm -rf "$build" "$src"
}

# QtKeychain, a DLL of its own, on the Credential Manager.
tarnel_sdk_qtkeychain() {
  local src="$sdk/work/qtkeychain" build="$sdk/work/qtkeychain-build"
  tarnel_sdk_unpack qtkeychain "$src"
  # MSVC's /utf-8 is GCC's default, and GCC takes it for a file.
  sed -i 's|add_definitions( /utf-8 -DUNICODE )|add_definitions( -DUNICODE )|' \
    "$src/qtkeychain/CMakeLists.txt"
  rm -rf "$build"
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${tarnel_sdk_cross[@]}" \
    -DBUILD_WITH_QT6=ON -DBUILD_SHARED_LIBS=ON -DBUILD_TRANSLATIONS=OFF \
    -DBUILD_TEST_APPLICATION=OFF -DBUILD_TESTING=OFF >"$sdk/logs/qtkeychain-configure.log"
  cmake --build "$build" --parallel "$(tarnel_sdk_jobs)" >"$sdk/logs/qtkeychain-build.log"
  cmake --install "$build" >"$sdk/logs/qtkeychain-install.log"
  rm -rf "$build" "$src"
}

# Builds what is missing of the SDK; prints its folder on the last line.
tarnel_windows_sdk() {
  tarnel_sdk_source=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  sdk=$(tarnel_sdk_dir)
  # Qt's CMake files hold the absolute paths they were built at, so an SDK moved or copied from
  # another folder does not work: it is built again.
  if [ -e "$sdk/stamps/done" ] && [ "$(cat "$sdk/stamps/done")" != "$sdk" ]; then
    echo "The Windows SDK in $sdk was built in another folder; building it again" >&2
    rm -rf "$sdk/stamps" "$sdk/host" "$sdk/qt" "$sdk/include" "$sdk/work"
  fi
  if [ ! -e "$sdk/stamps/done" ]; then
    mkdir -p "$sdk/logs"
    local started=$SECONDS
    tarnel_sdk_fetch
    tarnel_sdk_toolchain
    tarnel_sdk_cross_args
    # A failed step names its log.
    trap 'echo "The Windows SDK step failed; its log is in $sdk/logs/" >&2' ERR
    tarnel_sdk_step host-tools tarnel_sdk_host_tools
    tarnel_sdk_step uia-headers tarnel_sdk_uia_headers
    tarnel_sdk_step qtbase tarnel_sdk_qtbase
    tarnel_sdk_step qtsvg tarnel_sdk_qtsvg
    tarnel_sdk_step qcoro tarnel_sdk_qcoro
    tarnel_sdk_step qtkeychain tarnel_sdk_qtkeychain
    trap - ERR
    rm -rf "$sdk/work"
    echo "$sdk" >"$sdk/stamps/done"
    echo "== Windows SDK built in $((SECONDS - started)) s: $sdk" >&2
  fi
  tarnel_sdk_cross_args
  echo "$sdk"
}

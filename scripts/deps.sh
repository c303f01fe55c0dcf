#!/usr/bin/env bash
# Installs the Debian or Ubuntu packages that a task needs, or says which are missing. Sourced by
# scripts/run (the run set), scripts/test (run and test), scripts/package (run and package) and
# scripts/fuzz (run and fuzz).
set -euo pipefail

# Building and running the client and the development hub.
tarnel_run_packages=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-svg-dev qcoro-qt6-dev libxcb1-dev fonts-noto-color-emoji
  # the development hub
  libcpp-httplib-dev libsqlite3-dev libqpdf-dev libssl-dev zlib1g-dev ghostscript
)

# The tests, besides the run set.
tarnel_test_packages=(
  xvfb xauth dbus-daemon
  # typing on the keyboard in the tests of the program
  libxcb-xtest0-dev
  # the Windows host, cross-built and run under Wine (64-bit only: no i386 packages)
  g++-mingw-w64-x86-64-posix wine wine64
  # the format check of scripts/test
  clang-format
  # a reverse proxy with TLS in front of the development hub, and its certificates
  nginx openssl
)

# The fuzz targets of scripts/fuzz, besides the run set: clang with libFuzzer and the sanitizers'
# run-time, and the symbolizer for readable reports.
tarnel_fuzz_packages=(
  clang libclang-rt-14-dev llvm-14
)

# The Windows program of scripts/windows: the Windows SDK's build from Debian's source packages
# (apt-get source, xz), MinGW-w64, Ninja, the installer and the zip.
tarnel_windows_packages=(
  cmake g++ make ninja-build pkg-config xz-utils dpkg-dev zlib1g-dev
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 nsis zip
)

# The Debian packages, besides the run set: dpkg-shlibdeps finds their dependencies.
tarnel_package_packages=(
  dpkg-dev
)

# The packages of the named sets (run, test, package) that are not installed.
tarnel_missing_packages() {
  local set package missing=()
  for set in "$@"; do
    local -n packages="tarnel_${set}_packages"
    for package in "${packages[@]}"; do
      dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
        missing+=("$package")
    done
    unset -n packages
  done
  echo "${missing[@]:-}"
}

# tarnel_install_deps SET...: installs what the sets need when run as root; otherwise stops with
# the command that does.
tarnel_install_deps() {
  local missing
  missing=$(tarnel_missing_packages "$@")
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: $missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    # shellcheck disable=SC2086
    apt-get install -y -qq $missing
  else
    echo "These packages are missing: $missing" >&2
    echo "Install them with:  sudo apt-get install $missing" >&2
    exit 1
  fi
}

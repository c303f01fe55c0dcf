#!/usr/bin/env bash
# Installs what building and testing Tarnel needs on Debian or Ubuntu, or says what is missing.
# Sourced by scripts/run and scripts/test.
set -euo pipefail

tarnel_packages=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-svg-dev qcoro-qt6-dev
  xvfb xauth fonts-noto-color-emoji libxcb1-dev libxcb-xtest0-dev dbus-daemon
  # the development hub
  libcpp-httplib-dev libsqlite3-dev libqpdf-dev libssl-dev zlib1g-dev ghostscript
  # the Windows host, cross-built and run under Wine (64-bit only: no i386 packages)
  g++-mingw-w64-x86-64-posix wine wine64
)

tarnel_missing_packages() {
  local missing=()
  for package in "${tarnel_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$package")
  done
  echo "${missing[@]:-}"
}

tarnel_install_deps() {
  local missing
  missing=$(tarnel_missing_packages)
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

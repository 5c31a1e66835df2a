#!/usr/bin/env bash
# Installs what Brilvane needs on Debian 12 (skips apt when all is present), then configures and
# builds one build tree. Usage: scripts/setup.sh [build-dir] [extra cmake arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-svg-dev libhidapi-dev portaudio19-dev gemmi-dev nlohmann-json3-dev libzip-dev
  libpulse-dev libxcb1-dev libxcb-shm0-dev libxcb-randr0-dev libxcb-damage0-dev libxcb-xtest0-dev
  libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
  xvfb icewm pulseaudio pulseaudio-utils libasound2-plugins xdotool x11-xserver-utils zip unzip openssl locales
  fonts-dejavu-core fonts-wqy-microhei fonts-symbola
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "[setup] installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Relative paths in ccache's keys let a fresh clone elsewhere reuse earlier compilations of builds
# without debugging information (with it, ccache keys the build folder's path too).
export CCACHE_BASEDIR="$PWD"
# A compilation missing from the cache is keyed by the list of files the compiler itself read
# (depend mode) instead of an extra run of the preprocessor before it.
export CCACHE_DEPEND=${CCACHE_DEPEND:-1}
build_dir=${1:-build}
shift || true
cmake -S . -B "$build_dir" -G Ninja "$@" >/dev/null
cmake --build "$build_dir"

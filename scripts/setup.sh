#!/usr/bin/env bash
# Installs every Debian package the project needs. Idempotent: when all
# packages are present it does nothing (no network, no apt lock).
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git
  flex bison
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang clang-format libclang-rt-14-dev
  zlib1g-dev
  libstk-dev stk
  libsdl2-dev
  libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri
  libcairo2-dev libpango1.0-dev
  libcurl4-openssl-dev libssl-dev openssl
  libplist-dev libplist-utils nlohmann-json3-dev libsecret-1-dev libglib2.0-dev dbus-daemon
  libedit-dev
  fonts-dejavu-core fonts-noto-color-emoji xvfb xauth xdotool x11-apps python3-xlib
  sox python3 python3-numpy python3-scipy python3-cairo python3-aiohttp
  gmt-gshhg-low python3-h5py
  postgresql python3-asyncpg mypy valgrind iproute2
)

bash "$(dirname "$0")/install_packages.sh" setup "${packages[@]}"

#!/usr/bin/env bash
# Installs the peer programs the comparison benchmarks run against (Csound,
# Pure Data, Lua 5.4, Python 3) plus perf and valgrind for profiling. Kept
# apart from scripts/setup.sh so that CI never installs them. Idempotent.
set -euo pipefail

packages=(
  csound puredata-core lua5.4 python3 time
  linux-perf valgrind
)

bash "$(dirname "$0")/../scripts/install_packages.sh" setup_peers "${packages[@]}"

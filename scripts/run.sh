#!/usr/bin/env bash
# Builds the release configuration and runs the main program. Set-up included.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
exec build/release/apps/engine_demo "$@"

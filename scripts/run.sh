#!/usr/bin/env bash
# Builds the release configuration and runs the engine, `ruru`. Set-up included.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
# Without arguments: the engine's usage text (there is no program to run
# until the compiler is in). Arguments go to the engine as they are.
if [ $# -eq 0 ]; then
  build/release/apps/ruru --help || true
  exit 0
fi
exec build/release/apps/ruru "$@"

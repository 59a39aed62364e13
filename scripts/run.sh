#!/usr/bin/env bash
# Builds the release configuration and runs the engine, `ruru`. Set-up included.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
# Without arguments: plays examples/sine.rr (a falling sine) in real time, through the
# sound device, or through the file device when SDL finds none. Arguments
# go to the engine as they are.
if [ $# -eq 0 ]; then
  exec build/release/apps/ruru examples/sine.rr
fi
exec build/release/apps/ruru "$@"

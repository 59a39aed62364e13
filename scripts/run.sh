#!/usr/bin/env bash
# Builds the release configuration (set-up included) and starts the
# application, petal-slidehorn; with arguments, runs the engine, `ruru`.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
# Without arguments: the instrument in a window, with the sound device.
# `petal-slidehorn ARGS...`: the application with those arguments. Any other
# arguments go to the engine as they are (e.g. examples/sine.rr).
if [ $# -eq 0 ]; then
  exec build/release/apps/petal-slidehorn/petal-slidehorn
fi
if [ "$1" = petal-slidehorn ]; then
  shift
  exec build/release/apps/petal-slidehorn/petal-slidehorn "$@"
fi
exec build/release/apps/ruru "$@"

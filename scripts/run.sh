#!/usr/bin/env bash
# Builds the release configuration (set-up included) and starts the
# application, petal-slidehorn; with arguments, runs the engine, `ruru`.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"

# With no server address in the settings (PETAL_APP_URL), the application
# gets the game's server on loopback, started here and stopped when the
# application ends; its data stay in PETAL_SERVER_DATA.
server_pid=
stop_server() {
  if [ -n "$server_pid" ]; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    server_pid=
  fi
}
start_local_server() {
  [ -n "${PETAL_APP_URL:-}" ] && return 0
  local data=${PETAL_SERVER_DATA:-${XDG_DATA_HOME:-$HOME/.local/share}/petal-slidehorn/server}
  local port=${PETAL_SERVER_PORT:-8080} judging_port=${PETAL_JUDGING_PORT:-13000}
  mkdir -p "$data"
  local ready="$data/listening"
  rm -f "$ready"
  bash scripts/serve.sh --data "$data" --host 127.0.0.1 --port "$port" --judging-port "$judging_port" >"$ready" &
  server_pid=$!
  trap stop_server EXIT
  trap 'stop_server; exit 130' INT
  trap 'stop_server; exit 143' TERM
  for _ in $(seq 600); do
    grep -q '^listening ' "$ready" 2>/dev/null && break
    kill -0 "$server_pid" 2>/dev/null || { echo "run.sh: the local server did not start" >&2; exit 1; }
    sleep 0.1
  done
  grep -q '^listening ' "$ready" || { echo "run.sh: the local server did not start" >&2; exit 1; }
  export PETAL_APP_URL="http://127.0.0.1:$port"
  export PETAL_JUDGING_URL="http://127.0.0.1:$judging_port"
  # The application signs with the secrets the server checks.
  local line
  while IFS= read -r line; do
    local name=${line%%=*}
    [ -z "${!name:-}" ] && export "$line"
  done < <(PYTHONPATH="$PWD" /usr/bin/python3 -m server --data "$data" --client-env)
  return 0
}

# Without arguments: the start screen in a window, with the sound device.
# `petal-slidehorn ARGS...`: the application with those arguments. Any other
# arguments go to the engine as they are (e.g. examples/sine.rr).
if [ $# -eq 0 ] || [ "$1" = petal-slidehorn ]; then
  [ $# -gt 0 ] && shift
  start_local_server
  status=0
  build/release/apps/petal-slidehorn/petal-slidehorn "$@" || status=$?
  stop_server
  exit "$status"
fi
exec build/release/apps/ruru "$@"

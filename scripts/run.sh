#!/usr/bin/env bash
# Builds what is asked for in the release configuration (set-up included)
# and starts it: the application, petal-slidehorn; with arguments, the
# engine, `ruru`. Only that target and what it needs are built (the tests
# and benchmarks are scripts/test.sh's), so a later start shows the window
# within seconds.
# A signal to this script (INT, TERM, HUP) ends what it runs: the build, or
# the application (as closing its window does) and the local server; the
# status is then 128 plus the signal's number.
set -euo pipefail
# What is run runs in the caller's folder, so the paths given to it (a
# --song file, a program, a --trace) are taken from there; the build and
# the server run in the project's.
caller=$PWD
cd "$(dirname "$0")/.."
project=$PWD
bash scripts/setup.sh

# The build, the application and the server each run in a session of their
# own (setsid): a signal reaches them once, through this script, and
# reaches the whole of each (a build's compilers too).
step_pid=
step_signal=
server_pid=
stop_server() {
  if [ -n "$server_pid" ]; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    server_pid=
  fi
}
on_signal() {
  # A second signal while this one is handled ends everything at once.
  trap "hurry $1 $2" INT TERM HUP
  if [ -n "$step_pid" ]; then
    kill -"${step_signal:-$1}" -- -"$step_pid" 2>/dev/null || kill -"${step_signal:-$1}" "$step_pid" 2>/dev/null || true
    wait "$step_pid" 2>/dev/null || true
    # What the step started (a build's compilers) ends too, within seconds.
    for _ in $(seq 200); do
      kill -0 -- -"$step_pid" 2>/dev/null || break
      sleep 0.05
    done
    step_pid=
  fi
  stop_server
  exit $((128 + $2))
}
# Waits for nothing: the step gets the signal again (a second one ends the
# application at once, its own way), whatever is left of it is killed two
# seconds later, the server at once, and the script ends.
hurry() {
  trap - INT TERM HUP EXIT
  if [ -n "$step_pid" ]; then
    kill -"${step_signal:-$1}" -- -"$step_pid" 2>/dev/null || true
    (sleep 2; kill -KILL -- -"$step_pid" 2>/dev/null) </dev/null >/dev/null 2>&1 &
  fi
  [ -z "$server_pid" ] || kill -KILL -- -"$server_pid" 2>/dev/null || kill -KILL "$server_pid" 2>/dev/null || true
  exit $((128 + $2))
}
trap 'on_signal INT 2' INT
trap 'on_signal TERM 15' TERM
trap 'on_signal HUP 1' HUP
trap stop_server EXIT
# Runs a command as the step a signal ends, with that signal or the one
# given in step_signal; returns the command's status.
step() {
  setsid "$@" &
  step_pid=$!
  local status=0
  wait "$step_pid" || status=$?
  step_pid=
  return "$status"
}

# Without arguments or with `petal-slidehorn ARGS...`: the application;
# any other arguments go to the engine as they are (e.g. examples/sine.rr).
target=ruru
if [ $# -eq 0 ] || [ "$1" = petal-slidehorn ]; then
  target=petal-slidehorn
  [ $# -gt 0 ] && shift
fi

# A build stops on TERM whatever the signal (a job started in the
# background may ignore INT). Once configured, the build itself notices
# changes to the CMake files.
step_signal=TERM
[ -f build/release/build.ninja ] || step cmake --preset release >/dev/null
step cmake --build --preset release -j "$(nproc)" --target "$target"
step_signal=

# With no server address in the settings (PETAL_APP_URL), the application
# gets the game's server on loopback, started here and stopped when the
# application ends; its data stay in PETAL_SERVER_DATA.
start_local_server() {
  [ -n "${PETAL_APP_URL:-}" ] && return 0
  local data=${PETAL_SERVER_DATA:-${XDG_DATA_HOME:-$HOME/.local/share}/petal-slidehorn/server}
  case $data in /*) ;; *) data=$caller/$data ;; esac
  local port=${PETAL_SERVER_PORT:-8080} judging_port=${PETAL_JUDGING_PORT:-13000}
  mkdir -p "$data"
  # A server already answering on that port (one started with
  # scripts/serve.sh on the same data folder, for several players) is used
  # as it is and left running.
  if [ "$port" != 0 ] && (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
    export PETAL_APP_URL="http://127.0.0.1:$port"
    export PETAL_JUDGING_URL="http://127.0.0.1:$judging_port"
    client_secrets "$data"
    return 0
  fi
  local ready="$data/listening"
  rm -f "$ready"
  # The server as scripts/serve.sh runs it (the set-up is done), with the
  # songs the build has just written.
  PYTHONPATH="$PWD" PYTHONDONTWRITEBYTECODE=1 setsid /usr/bin/python3 -m server --data "$data" --host 127.0.0.1 \
    --port "$port" --judging-port "$judging_port" --catalogue build/release/apps/petal-slidehorn/resources >"$ready" &
  server_pid=$!
  local line=
  for _ in $(seq 600); do
    line=$(grep -m1 '^listening ' "$ready" 2>/dev/null) && break
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$line" ] || { echo "run.sh: the local server did not start" >&2; exit 1; }
  # The ports the server listens on (port 0 asks it for free ones).
  read -r _ port judging_port <<<"$line"
  export PETAL_APP_URL="http://127.0.0.1:$port"
  export PETAL_JUDGING_URL="http://127.0.0.1:$judging_port"
  client_secrets "$data"
  return 0
}
# The application signs with the secrets the server of that data folder
# checks (unless the settings name them).
client_secrets() {
  local line
  while IFS= read -r line; do
    local name=${line%%=*}
    [ -z "${!name:-}" ] && export "$line"
  done < <(PYTHONPATH="$PWD" /usr/bin/python3 -m server --data "$1" --client-env)
}

# The application: the start screen in a window, with the sound device.
if [ "$target" = petal-slidehorn ]; then
  start_local_server
  cd "$caller"
  status=0
  step "$project/build/release/apps/petal-slidehorn/petal-slidehorn" "$@" || status=$?
  stop_server
  exit "$status"
fi
trap - INT TERM HUP EXIT
cd "$caller"
exec "$project/build/release/apps/ruru" "$@"

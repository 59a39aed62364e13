#!/usr/bin/env bash
# Builds what is asked for in the release configuration (set-up included)
# and starts it: the application, petal-slidehorn; with arguments, the
# engine, `ruru`. Only that target and what it needs are built (the tests
# and benchmarks are scripts/test.sh's), so a later start shows the window
# within seconds.
# A signal to this script (INT, TERM, HUP) ends what it runs: the build, or
# the application (as closing its window does) and the local server (unless
# another game started by run.sh still uses it); the status is then 128
# plus the signal's number.
set -euo pipefail
# What is run runs in the caller's folder, so the paths given to it (a
# --song file, a program, a --trace) are taken from there; the build and
# the server run in the project's.
caller=$PWD
cd "$(dirname "$0")/.."
project=$PWD
bash scripts/setup.sh
# The application's server on loopback, shared with the other games run.sh
# started on the same data folder.
source scripts/local_server.sh

# The user's home: HOME, else the account's.
home_folder() {
  if [ -n "${HOME:-}" ]; then
    echo "$HOME"
  else
    getent passwd "$(id -u)" | cut -d: -f6
  fi
}

# The application's documents folder and the server's data folder are made
# only inside an existing home, which is never made: without one the
# application is not started (and nothing made), for the reason the
# application itself gives.
check_home() {
  local home missing="No such file or directory"
  home=$(home_folder)
  if [ -z "${PETAL_HOME:-}" ] && [[ "${XDG_DATA_HOME:-}" != /* ]]; then
    [ -n "$home" ] || local_server_fails "no documents folder: neither PETAL_HOME nor HOME is set"
    [ -d "$home" ] || local_server_fails "cannot make the documents folder $home/.local/share/petal-slidehorn: $missing"
  fi
  if [ -z "${PETAL_APP_URL:-}" ] && [ -z "${PETAL_SERVER_DATA:-}" ] && [ -z "${XDG_DATA_HOME:-}" ]; then
    [ -n "$home" ] || local_server_fails "no server data folder: neither PETAL_SERVER_DATA nor HOME is set"
    [ -d "$home" ] || local_server_fails "cannot make the server's data folder $home/.local/share/petal-slidehorn/server: $missing"
  fi
}

# The build, the application and the server each run in a session of their
# own (setsid): a signal reaches them once, through this script, and
# reaches the whole of each (a build's compilers too).
step_pid=
step_signal=
on_signal() {
  # A second signal while this one is handled ends everything at once.
  trap "hurry $1 $2" INT TERM HUP
  if [ -n "$step_pid" ]; then
    kill -"${step_signal:-$1}" -- -"$step_pid" 2>/dev/null || kill -"${step_signal:-$1}" "$step_pid" 2>/dev/null || true
    wait "$step_pid" 2>/dev/null || true
    # What the step started (a build's compilers) ends too, within seconds.
    for ((i = 0; i < 200; i++)); do
      kill -0 -- -"$step_pid" 2>/dev/null || break
      sleep 0.05
    done
    step_pid=
  fi
  leave_local_server
  end_with $((128 + $2))
}
# Waits for nothing: the step gets the signal again (a second one ends the
# application at once, its own way), whatever is left of it is killed two
# seconds later, the server (when no other game uses it) at once, and the
# script ends.
hurry() {
  trap - INT TERM HUP EXIT
  if [ -n "$step_pid" ]; then
    kill -"${step_signal:-$1}" -- -"$step_pid" 2>/dev/null || true
    (sleep 2; kill -KILL -- -"$step_pid" 2>/dev/null) </dev/null >/dev/null 2>&1 &
  fi
  leave_local_server now
  end_with $((128 + $2))
}
# Ends the script with that status from a trap. Not `exit`: bash's exit from
# a trap that interrupted shell functions (another trap's among them) can
# fail on the way out (pop_var_context) and end with status 1.
end_with() {
  exec /bin/sh -c 'exit "$1"' sh "$1"
}
trap 'on_signal INT 2' INT
trap 'on_signal TERM 15' TERM
trap 'on_signal HUP 1' HUP
trap leave_local_server EXIT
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
  check_home
fi

# A build stops on TERM whatever the signal (a job started in the
# background may ignore INT). Once configured, the build itself notices
# changes to the CMake files. Two run.sh started together build one after
# the other: one build folder takes one build at a time.
step_signal=TERM
mkdir -p build
step flock build/.run-build.lock bash -ec '
  [ -f build/release/build.ninja ] || cmake --preset release >/dev/null
  exec cmake --build --preset release -j "$(nproc)" --target "$1"' build "$target"
step_signal=

# The application: the start screen in a window, with the sound device.
if [ "$target" = petal-slidehorn ]; then
  use_local_server
  cd "$caller"
  status=0
  step "${local_server_user[@]}" "$project/build/release/apps/petal-slidehorn/petal-slidehorn" "$@" || status=$?
  leave_local_server
  exit "$status"
fi
trap - INT TERM HUP EXIT
cd "$caller"
exec "$project/build/release/apps/ruru" "$@"

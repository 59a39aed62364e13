# The game's server on loopback for scripts/run.sh (sourced there, which
# gives `step` and `caller`), shared by every run.sh on one data folder
# (PETAL_SERVER_DATA):
# - one run.sh at a time looks for the server and starts it (a lock on
#   DATA/run.lock), so one started a moment later waits for the first one's
#   server and uses it instead of starting a second on the same port;
# - DATA/run.server names the server run.sh started: its process, its
#   keeper's and its two ports;
# - every game that uses that server holds a shared lock on DATA/run.users
#   while it runs (its run.sh, and the application through flock, so that a
#   game whose run.sh was killed keeps it too); the lock turns exclusive
#   only once none holds it: the run.sh that then gets it stops the server,
#   and scripts/keep_local_server.sh does when the last game ended any
#   other way;
# - a server found answering on the port, when the data folder's own does
#   not run, is used only when it checks the signing secrets the game signs
#   with (scripts/local_server_probe.py asks it): scripts/serve.sh on the
#   same data folder, for several players, is used as it is and never
#   stopped; another data folder's server that run.sh started with the same
#   secrets is held as that folder's games hold it (its run.users); any
#   other server (another player's) is left alone, and this data folder's
#   own starts on free ports, with a line saying so;
# - one run.sh of the tree at a time looks at the ports and starts a server
#   there (a lock on build/.run-server.lock), so that run.sh on two data
#   folders do not both start one on the same port.

local_data=
local_server=
local_keeper=
local_stopping=
local_waiter=
# What the application is run under: the shared lock, when it uses the server.
local_server_user=()

# Whether the process (the server or its keeper) works on this data folder:
# its command line names it, which a reused process id does not.
works_on_local_data() {
  [ -n "$1" ] && tr '\0' '\n' 2>/dev/null <"/proc/$1/cmdline" | grep -qxF -- "$local_data"
}

local_server_fails() {
  echo "run.sh: $1" >&2
  exit 1
}

# With no server address in the settings (PETAL_APP_URL), points the
# application at the server of the data folder, started when none runs.
use_local_server() {
  [ -n "${PETAL_APP_URL:-}" ] && return 0
  local data
  data=$(local_server_data)
  case $data in /*) ;; *) data=$caller/$data ;; esac
  local port=${PETAL_SERVER_PORT:-8080} judging_port=${PETAL_JUDGING_PORT:-13000}
  # The data folder and its files are the owner's alone, as the server keeps them.
  (umask 077 && mkdir -p "$data" && : >>"$data/run.lock" && : >>"$data/run.users")
  # One spelling for every run.sh: the processes are known by it.
  cd -P "$data"
  local_data=$PWD
  cd "$project"
  exec 8>>"$local_data/run.lock" 9>>"$local_data/run.users"
  # The one that holds it waits at most 60 s for its server to listen.
  step flock -x -w 90 8 || local_server_fails "another run.sh has been starting the server in $local_data for 90 s"
  # The application signs with the secrets the server of that data folder
  # checks (unless the settings name them; made by the first to ask, under
  # the lock); a server found answering on the port is used only when it
  # checks the same ones.
  local line
  while IFS= read -r line; do
    local name=${line%%=*}
    [ -z "${!name:-}" ] && export "$line"
  done < <(PYTHONPATH="$PWD" /usr/bin/python3 -m server --data "$local_data" --client-env 8>&- 9>&-)
  # Taken before looking: a server being stopped is gone once it is held.
  step flock -s -w 60 9 || local_server_fails "the server in $local_data has been stopping for 60 s"
  local server= keeper= known_port= known_judging_port=
  if [ -f "$local_data/run.server" ]; then
    read -r server keeper known_port known_judging_port <"$local_data/run.server" || true
  fi
  works_on_local_data "$server" || server=
  local asked=$port
  if [ -n "$server" ]; then
    local_server=$server local_keeper=$keeper port=$known_port judging_port=$known_judging_port
    [ "$asked" = 0 ] || [ "$port" = "$asked" ] ||
      echo "run.sh: the server of $local_data listens on port $port, not $asked" >&2
  elif [ "$port" = 0 ]; then
    start_local_server || local_server_fails "the local server did not start"
  else
    find_local_server
  fi
  exec 8>&-
  # This one's own lock is not passed on (a browser the game opens would
  # hold it); the lock the application holds through flock is not either,
  # and the signals that end the game leave flock waiting for it.
  [ -z "$local_server" ] || local_server_user=(bash -c 'exec "$@" 9>&-' run.sh env --ignore-signal=INT,TERM,HUP
    flock -s -o -w 60 "$local_data/run.users" env --default-signal=INT,TERM,HUP)
  export PETAL_APP_URL="http://127.0.0.1:$port"
  export PETAL_JUDGING_URL="http://127.0.0.1:$judging_port"
  return 0
}

# The server's data folder: PETAL_SERVER_DATA, else under the XDG data folder.
local_server_data() {
  if [ -n "${PETAL_SERVER_DATA:-}" ]; then
    echo "$PETAL_SERVER_DATA"
  else
    echo "${XDG_DATA_HOME:-$(home_folder)/.local/share}/petal-slidehorn/server"
  fi
}

# Looks at what answers on the ports asked for (one run.sh of this tree at a
# time, so that two on different data folders do not both take them): a
# server that checks this game's secrets is used; another data folder's
# server (another player's), or anything else holding the ports, is left
# alone and this data folder's own server starts on free ports. Sets port
# and judging_port.
find_local_server() {
  local asked=$port asked_judging=$judging_port found started=
  exec 7>>build/.run-server.lock
  step flock -x -w 90 7 || local_server_fails "another run.sh has been starting a server for 90 s"
  for _ in 1 2 3; do
    found=$(PYTHONPATH="$PWD" /usr/bin/python3 scripts/local_server_probe.py "$port" "$judging_port" 7>&- 8>&- 9>&-)
    case $found in
    free)
      # Once more only when the ports were taken meanwhile (by a run.sh of
      # another tree); the server has said why it did not start.
      [ -z "$started" ] || local_server_fails "the local server did not start"
      started=1
      start_local_server && break
      local_server=
      ;;
    ours)
      # A server run.sh did not start (scripts/serve.sh on the same data
      # folder, for several players): used as it is, never stopped.
      exec 9>&-
      break
      ;;
    "ours "*)
      # Another data folder's server that run.sh started, with the same
      # secrets: this game holds it as that folder's games do.
      hold_other_local_server "${found#ours }" && break
      ;;
    *)
      port=0 judging_port=0
      start_local_server || local_server_fails "the local server did not start"
      if [ "$found" = other ]; then
        echo "run.sh: the server on port $asked is not this data folder's (it refuses the signing secrets of" \
          "$local_data); this game uses that folder's own server, on port $port" >&2
      else
        echo "run.sh: port $asked or $asked_judging is in use; this game uses the server of $local_data," \
          "on port $port" >&2
      fi
      break
      ;;
    esac
  done
  exec 7>&-
  [ -n "$local_server" ] || [ "$found" = ours ] || local_server_fails "the local server did not start"
}

# Takes a game's share of the server run.sh started on the data folder
# DATA, as a game of that folder does (DATA/run.users), so that no run.sh of
# that folder stops it under this game; false when it has stopped meanwhile.
hold_other_local_server() {
  local other=$1 server= keeper= known_port= known_judging_port=
  exec 9>&-
  { exec 9>>"$other/run.users"; } 2>/dev/null || other=
  if [ -n "$other" ] && step flock -s -w 60 9 && [ -f "$other/run.server" ]; then
    read -r server keeper known_port known_judging_port <"$other/run.server" || true
    local own_data=$local_data
    local_data=$other
    if [ "$known_port" = "$port" ] && works_on_local_data "$server"; then
      local_server=$server local_keeper=$keeper judging_port=$known_judging_port
      return 0
    fi
    local_data=$own_data
  fi
  exec 9>&- 9>>"$local_data/run.users"
  step flock -s -w 60 9 || local_server_fails "the server in $local_data has been stopping for 60 s"
  return 1
}

# The server as scripts/serve.sh runs it (the set-up is done), with the
# songs the build has just written, and its keeper; sets port and
# judging_port to the ports it listens on (port 0 asks it for free ones).
# False when the server ended before it listened.
start_local_server() {
  local ready="$local_data/listening"
  # Made empty here: the server's redirection makes it only once that
  # process runs, and the wait below may look before then.
  : >"$ready"
  PYTHONPATH="$PWD" PYTHONDONTWRITEBYTECODE=1 setsid /usr/bin/python3 -m server --data "$local_data" \
    --host 127.0.0.1 --port "$port" --judging-port "$judging_port" \
    --catalogue build/release/apps/petal-slidehorn/resources >"$ready" 7>&- 8>&- 9>&- &
  local_server=$!
  setsid bash scripts/keep_local_server.sh "$local_data" "$local_server" </dev/null >/dev/null 2>&1 7>&- 8>&- 9>&- &
  local_keeper=$!
  # Its first line, once it listens (a process of its own, which a signal ends).
  local status=0
  step timeout 60 sh -c 'until grep -q "^listening " "$0"; do kill -0 "$1" 2>/dev/null || exit 1; sleep 0.1; done' \
    "$ready" "$local_server" || status=$?
  [ "$status" = 1 ] && return 1
  [ "$status" = 0 ] || local_server_fails "the local server did not start"
  read -r _ port judging_port <"$ready"
  (umask 077 && echo "$local_server $local_keeper $port $judging_port" >"$local_data/run.server.new")
  mv -f "$local_data/run.server.new" "$local_data/run.server"
}

# Leaves the server run.sh started: the last game to leave stops it and
# waits for it to end; with "now" (a second signal) it is killed and
# nothing is waited for.
leave_local_server() {
  [ -z "$local_waiter" ] || kill -KILL "$local_waiter" 2>/dev/null || true
  [ -n "$local_server" ] || return 0
  if [ -n "$local_stopping" ] || flock -n -x 9; then
    # No other game holds the server, and none can take it from here on.
    local_stopping=1
    rm -f "$local_data/run.server"
    if [ "${1:-}" != now ]; then
      if works_on_local_data "$local_server"; then kill -TERM -- -"$local_server" 2>/dev/null || true; fi
      await_local_server_end
    fi
    if works_on_local_data "$local_server"; then kill -KILL -- -"$local_server" 2>/dev/null || true; fi
    if works_on_local_data "$local_keeper"; then kill -KILL -- -"$local_keeper" 2>/dev/null || true; fi
  elif [ "${1:-}" != now ] && ! flock -n -s 9; then
    # Turning the lock exclusive let go of this one's shared lock, and the
    # server's keeper took it: the other games have just left too.
    await_local_server_end
  fi
  local_server=
  exec 9>&-
}

# The server gives requests under way 3 s to finish, the keeper ends within
# a second of it; 12 s at the most.
# The waiting is done by a process of its own, so that a second signal
# finds this shell in `wait` (a trap that ends the script from deep in
# shell function calls can trip bash up).
await_local_server_end() {
  (
    for ((i = 0; i < 240; i++)); do
      works_on_local_data "$local_server" || works_on_local_data "$local_keeper" || exit 0
      sleep 0.05
    done
  ) &
  local_waiter=$!
  wait "$local_waiter" || true
  local_waiter=
}

#!/usr/bin/env bash
# Stops the local server scripts/run.sh started (process SERVER, on the data
# folder DATA) once no game started by run.sh uses it, however the last one
# ended (a run.sh killed by SIGKILL included). Each such game holds a shared
# lock on DATA/run.users while it runs (scripts/local_server.sh), so the
# lock turns exclusive here only when none does; a run.sh arriving then
# waits for its shared lock until the server is gone, and starts a new one.
# Ends with the server, however the server ends.
#   keep_local_server.sh DATA SERVER
set -u
data=$1 server=$2
exec 9>>"$data/run.users"

# The server's command line names the folder; a reused process id does not.
server_runs() {
  tr '\0' '\n' 2>/dev/null <"/proc/$server/cmdline" | grep -qxF -- "$data"
}

# Started just after the server, this may look before the server's
# process has become the server (its command line is still the one of the
# run.sh that forked it): wait for that while the process lives, or this
# would end at once and leave the server to run with nobody to stop it.
for _ in $(seq 1200); do
  server_runs && break
  kill -0 "$server" 2>/dev/null || exit 0
  sleep 0.05
done

while server_runs; do
  # Bounded, so that a server that ends by itself ends this too.
  flock -x -w 1 9 || continue
  rm -f "$data/run.server"
  kill -TERM -- -"$server" 2>/dev/null
  # The server gives requests under way 3 s to finish; it is killed after 10.
  for _ in $(seq 200); do
    server_runs || exit 0
    sleep 0.05
  done
  kill -KILL -- -"$server" 2>/dev/null
  exit 0
done

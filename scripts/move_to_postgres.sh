#!/usr/bin/env bash
# Moves the game server's store from a SQLite data folder into an empty
# PostgreSQL database (server/move_to_postgres.py). Set-up included.
#   bash scripts/move_to_postgres.sh --data DIR --database postgresql://USER@HOST/NAME
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
export PYTHONPATH="$root${PYTHONPATH:+:$PYTHONPATH}" PYTHONDONTWRITEBYTECODE=1
exec /usr/bin/python3 -m server.move_to_postgres "$@"

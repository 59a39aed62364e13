#!/usr/bin/env bash
# Moves the game server's store from a SQLite data folder into an empty
# PostgreSQL database (server/move_to_postgres.py); refused while a server
# runs on the folder. Set-up included (the server's own packages only).
#   bash scripts/move_to_postgres.sh --data DIR --database postgresql://USER@HOST/NAME
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install_packages.sh" move_to_postgres python3 python3-aiohttp python3-asyncpg
# Debian's interpreter, which has the server's packages.
export PYTHONPATH="$root${PYTHONPATH:+:$PYTHONPATH}" PYTHONDONTWRITEBYTECODE=1
exec /usr/bin/python3 -m server.move_to_postgres "$@"

"""Moves the store of a SQLite data folder into an empty PostgreSQL
database, for a deployment that outgrew one machine:

    bash scripts/move_to_postgres.sh --data DIR --database postgresql://USER@HOST/NAME

The folder is held as a server holds it (its lock), so the move is refused
while a server runs on it, and no server starts on it meanwhile. The
database is brought to the current schema, then every table is copied row
for row from one snapshot of the SQLite file (ids kept, the id sequences set
past them) in one transaction, which is committed only once every table
holds as many rows as the file's: a failure leaves the database as empty as
it was. The SQLite file is only read (after being brought to the current
schema itself); the Arena's live state is not copied. A database that
already holds data is refused."""
import argparse
import asyncio
import os
import sqlite3
import sys
from typing import Any, Callable, Dict, Iterator, List, Optional

from .data_folder import DataFolder
from .postgres_store import PostgresStore
from .sqlite_store import DATABASE_NAME, SqliteStore

# In an order that respects the references between them.
TABLES = ("songs", "users", "devices", "session_stats", "performances", "judging_sessions", "judging_judges",
          "hearts", "abuse_reports", "events", "achievements", "content", "account_origins",
          "account_devices")
_CONVERT = {"bigint": int, "double precision": float, "bytea": bytes, "text": str}
_CHUNK = 500
# Columns the SQLite store keeps elsewhere: its snippets apart from the
# performance rows.
_SOURCE = {("performances", "snippet"): "COALESCE((SELECT data FROM snippets"
                                        " WHERE snippets.performance_id = performances.id), performances.snippet)"}


def _rows(cursor: sqlite3.Cursor, converters: List[Callable[[Any], Any]]) -> Iterator[tuple]:
    while True:
        chunk = cursor.fetchmany(_CHUNK)
        if not chunk:
            return
        for row in chunk:
            yield tuple(None if value is None else convert(value) for convert, value in zip(converters, row))


async def move(data_dir: str, address: str) -> Dict[str, int]:
    """Copies the folder's store into the database; returns the rows copied per table."""
    path = os.path.join(data_dir, DATABASE_NAME)
    if not os.path.exists(path):
        raise FileNotFoundError("no SQLite store at %s" % path)
    folder = DataFolder(data_dir)
    folder.open()
    try:
        return await _copy(data_dir, address)
    finally:
        folder.close()


async def _copy(data_dir: str, address: str) -> Dict[str, int]:
    source = SqliteStore(data_dir)
    target = await PostgresStore.open(address, query_seconds=None)
    copied: Dict[str, int] = {}
    try:
        source._db.execute("BEGIN")  # one snapshot for every table
        async with target.pool.acquire() as db, db.transaction():
            for table in TABLES:
                if await db.fetchval("SELECT EXISTS (SELECT 1 FROM %s)" % table):
                    raise ValueError("the database already holds data (table %s); nothing was copied" % table)
            for table in TABLES:
                columns = await db.fetch("SELECT column_name, data_type FROM information_schema.columns"
                                         " WHERE table_schema = current_schema() AND table_name = $1"
                                         " ORDER BY ordinal_position", table)
                names: List[str] = [column["column_name"] for column in columns]
                cursor = source._db.execute("SELECT %s FROM %s" % (
                    ", ".join(_SOURCE.get((table, name), name) for name in names), table))
                await db.copy_records_to_table(table, columns=names, records=_rows(
                    cursor, [_CONVERT[column["data_type"]] for column in columns]))
                copied[table] = await db.fetchval("SELECT COUNT(*) FROM %s" % table)
                if "id" in names and table != "songs":
                    await db.execute("SELECT setval(pg_get_serial_sequence('%s', 'id'), COALESCE(MAX(id), 0) + 1, false)"
                                     " FROM %s" % (table, table))
            for table in TABLES:
                kept = source._db.execute("SELECT COUNT(*) FROM %s" % table).fetchone()[0]
                if copied[table] != kept:
                    raise ValueError("table %s: %d of its %d rows arrived; nothing was copied"
                                     % (table, copied[table], kept))
    finally:
        await target.close()
        source.close()
    return copied


def main(argv: Optional[List[str]] = None) -> int:
    parser = argparse.ArgumentParser(prog="move_to_postgres.sh", description=__doc__.split("\n\n")[0])
    parser.add_argument("--data", required=True, help="the SQLite data folder (DIR/%s)" % DATABASE_NAME)
    parser.add_argument("--database", required=True, help="the PostgreSQL address (postgresql://...)")
    args = parser.parse_args(argv)
    try:
        copied = asyncio.run(move(args.data, args.database))
    except Exception as error:  # reported in one line: the database is as it was
        print("move_to_postgres: %s" % error, file=sys.stderr)
        return 1
    print("moved %d rows: %s" % (sum(copied.values()), ", ".join("%s %d" % item for item in copied.items())))
    return 0


if __name__ == "__main__":
    raise SystemExit(main())

"""The PostgreSQL store: one database that several server processes share,
through a pool of connections per process (asyncpg, Debian's
python3-asyncpg). Every method is a coroutine and one transaction, committed
before it returns (with the server's default synchronous commit, on disk).
The Arena's live state is in unlogged tables: fast to change on every tick,
emptied only by a crash of the database server itself, which ends the
sessions being played as a restart of the only process used to.

The schema is the SQLite store's, column for column (the copying command,
move_to_postgres.py, relies on it), with the database's own types: BIGSERIAL
ids, BYTEA snippets and files, and a case-insensitive unique index on
lower(handle)."""
import asyncio
import collections
import contextlib
import functools
import json
import re
import time
from types import TracebackType
from typing import Any, Callable, Deque, Dict, List, Optional, Sequence, Tuple, Type

import asyncpg

from . import aging
from .account_devices import (BY_HANDLE, DEVICES_PER_ACCOUNT, FORGET_PAST_THE_BOUND, KEEP_THE_LAST_SEEN, SEEN,
                              SIGNED_IN)
from .arena_tables import ArenaTables
from .records import (PERFORMANCE_SELECT, SESSION_AT_OR_AFTER, SESSION_ID_BOUNDS, SONG_COLUMNS, STORED_BEFORE,
                      judged_session, judged_session_entry, judged_sessions_query, performance_record,
                      performance_with_snippet, performances_query, player_record, random_id, song_record,
                      songs_query)
from .store import Conflict, Store

POOL_SIZE = 10
# A database that stops answering (stopped, frozen, cut off) fails the
# requests that need it within seconds rather than holding them: every
# query has this long, and so has the wait for a pooled connection
# (connecting included). Opening the store (the schema brought up to date)
# has no such bound.
QUERY_SECONDS = 5.0
POOL_WAIT_SECONDS = 5.0
CONNECT_SECONDS = 30.0
CLOSE_SECONDS = 1.0
# Once a call has found the database out of reach, one connection at a time
# tries it until it answers: each try has this long at first, twice as long
# after each that runs out (a database frozen in place keeps each connection
# it was offered, and the ones given up on wait for it until it thaws, when
# it serves them all before the next), up to CONNECT_SECONDS; a refused try
# is made again after PROBE_PAUSE_SECONDS. Meanwhile requests do not take
# connections of the pool (each would be one more such try): they wait up to
# OUTAGE_WAIT_SECONDS for the database to answer again, as long as for a
# pooled connection, and are refused.
PROBE_SECONDS = QUERY_SECONDS
PROBE_PAUSE_SECONDS = 0.25
OUTAGE_WAIT_SECONDS = POOL_WAIT_SECONDS
# What interrupts a statement: its time running out, or its caller going away.
_INTERRUPTED = (TimeoutError, asyncio.CancelledError)
# Held while a process brings the schema up to date, and while one matches
# waiting players (arena.py): any number shared by no other user of the database.
MIGRATION_LOCK = 7263001
MATCHING_LOCK = 7263002

_SCHEMA = """
CREATE TABLE songs (
    id BIGINT PRIMARY KEY, name TEXT NOT NULL, artist TEXT NOT NULL DEFAULT '',
    genre BIGINT NOT NULL DEFAULT 0, genre_name TEXT NOT NULL DEFAULT '',
    creator BIGINT NOT NULL DEFAULT 0, creator_handle TEXT NOT NULL DEFAULT '',
    location TEXT NOT NULL DEFAULT '', difficulty TEXT NOT NULL DEFAULT '',
    downloads BIGINT NOT NULL DEFAULT 0, published BIGINT NOT NULL DEFAULT 1,
    publish_date TEXT, rating_sum DOUBLE PRECISION NOT NULL DEFAULT 0, ratings BIGINT NOT NULL DEFAULT 0,
    text TEXT NOT NULL, added DOUBLE PRECISION NOT NULL);
CREATE TABLE users (
    id BIGSERIAL PRIMARY KEY, handle TEXT NOT NULL, country TEXT NOT NULL,
    password TEXT NOT NULL DEFAULT '', created DOUBLE PRECISION NOT NULL,
    performances BIGINT NOT NULL DEFAULT 0, performances_judged BIGINT NOT NULL DEFAULT 0,
    score_sum BIGINT NOT NULL DEFAULT 0, scores_given BIGINT NOT NULL DEFAULT 0,
    client_stats TEXT NOT NULL DEFAULT '{}');
CREATE UNIQUE INDEX users_by_handle ON users (lower(handle));
CREATE TABLE devices (
    device TEXT PRIMARY KEY, user_id BIGINT REFERENCES users(id),
    email TEXT NOT NULL DEFAULT '', autotweet BIGINT NOT NULL DEFAULT 0,
    automail BIGINT NOT NULL DEFAULT 0, twitter_user TEXT NOT NULL DEFAULT '',
    client_stats TEXT NOT NULL DEFAULT '{}', first_seen DOUBLE PRECISION NOT NULL);
CREATE TABLE session_stats (
    id BIGSERIAL PRIMARY KEY, device TEXT NOT NULL, received DOUBLE PRECISION NOT NULL,
    record TEXT NOT NULL, signature TEXT NOT NULL UNIQUE);
CREATE TABLE performances (
    id BIGSERIAL PRIMARY KEY, device TEXT NOT NULL, user_id BIGINT, song_id BIGINT NOT NULL,
    latitude DOUBLE PRECISION NOT NULL, longitude DOUBLE PRECISION NOT NULL, snippet BYTEA NOT NULL,
    created DOUBLE PRECISION NOT NULL, score_sum BIGINT NOT NULL DEFAULT 0, scores BIGINT NOT NULL DEFAULT 0,
    judging_sessions BIGINT NOT NULL DEFAULT 0, default_session BIGINT NOT NULL DEFAULT 0,
    signature TEXT NOT NULL UNIQUE);
CREATE INDEX performances_by_user ON performances(user_id);
CREATE TABLE judging_sessions (
    id BIGSERIAL PRIMARY KEY, short_id TEXT NOT NULL UNIQUE, performance_id BIGINT NOT NULL,
    song_id BIGINT NOT NULL, song_name TEXT NOT NULL, performer_user BIGINT,
    performer_name TEXT NOT NULL, performer_country TEXT NOT NULL, performer_level TEXT NOT NULL,
    performer_lat DOUBLE PRECISION NOT NULL, performer_lon DOUBLE PRECISION NOT NULL,
    created DOUBLE PRECISION NOT NULL, rating DOUBLE PRECISION NOT NULL, hearts BIGINT NOT NULL DEFAULT 0);
CREATE INDEX judging_by_performance ON judging_sessions(performance_id);
CREATE INDEX judging_by_performer ON judging_sessions(performer_user, created);
CREATE TABLE judging_judges (
    session_id BIGINT NOT NULL REFERENCES judging_sessions(id), slot BIGINT NOT NULL,
    user_id BIGINT, name TEXT NOT NULL, country TEXT NOT NULL, level TEXT NOT NULL,
    alignment DOUBLE PRECISION NOT NULL, lat DOUBLE PRECISION NOT NULL, lon DOUBLE PRECISION NOT NULL,
    score BIGINT, comment TEXT NOT NULL, events TEXT NOT NULL,
    PRIMARY KEY (session_id, slot));
CREATE INDEX judges_by_user ON judging_judges(user_id);
CREATE TABLE hearts (
    device TEXT NOT NULL, session_id BIGINT NOT NULL, PRIMARY KEY (device, session_id));
CREATE TABLE abuse_reports (
    id BIGSERIAL PRIMARY KEY, device TEXT NOT NULL, handle TEXT NOT NULL,
    short_id TEXT NOT NULL, received DOUBLE PRECISION NOT NULL);
CREATE TABLE events (
    id BIGSERIAL PRIMARY KEY, device TEXT NOT NULL, kind BIGINT NOT NULL,
    value BIGINT NOT NULL, created DOUBLE PRECISION NOT NULL);
CREATE INDEX events_by_device ON events(device);
CREATE TABLE achievements (
    owner TEXT NOT NULL, aid BIGINT NOT NULL, PRIMARY KEY (owner, aid));
CREATE TABLE content (
    name TEXT PRIMARY KEY, data BYTEA NOT NULL, updated DOUBLE PRECISION NOT NULL);
"""

_ARENA_SCHEMA = """
CREATE UNLOGGED TABLE arena_waiting (
    device TEXT PRIMARY KEY, role TEXT NOT NULL, details TEXT NOT NULL, since DOUBLE PRECISION NOT NULL,
    last_heard DOUBLE PRECISION NOT NULL, alert_me BIGINT NOT NULL DEFAULT 0);
CREATE INDEX arena_waiting_by_role ON arena_waiting(role, since);
CREATE UNLOGGED TABLE arena_sessions (
    id TEXT PRIMARY KEY, state TEXT NOT NULL, due DOUBLE PRECISION NOT NULL, to_store BIGINT NOT NULL DEFAULT 0);
CREATE INDEX arena_sessions_by_due ON arena_sessions(due);
CREATE UNLOGGED TABLE arena_seated (device TEXT PRIMARY KEY, session_id TEXT NOT NULL);
CREATE INDEX arena_seated_by_session ON arena_seated(session_id);
"""

# The signatures of state changes, where accounts were made (guards.py), and
# an index for the rated lists (snippets are kept out of line by the
# database itself).
_GUARDS_SCHEMA = """
CREATE TABLE signed_changes (
    id BIGSERIAL PRIMARY KEY, device TEXT NOT NULL, verb TEXT NOT NULL, signature TEXT NOT NULL,
    taken DOUBLE PRECISION NOT NULL, UNIQUE (device, verb, signature));
CREATE TABLE account_origins (
    user_id BIGINT PRIMARY KEY, device TEXT NOT NULL, address TEXT NOT NULL, created DOUBLE PRECISION NOT NULL);
CREATE INDEX account_origins_by_device ON account_origins(device, created);
CREATE INDEX account_origins_by_address ON account_origins(address, created);
CREATE INDEX abuse_reports_by_device ON abuse_reports(device, short_id, handle);
CREATE INDEX performances_by_rating ON performances((CAST(score_sum AS DOUBLE PRECISION) / scores), id)
    WHERE scores > 0;
"""

# The signatures of state changes dropped again, as in the SQLite store.
_NO_SIGNED_CHANGES = """
DROP TABLE signed_changes;
"""

# Every device ever signed in to each account, as in the SQLite store.
_ACCOUNT_DEVICES = """
CREATE TABLE account_devices (
    user_id BIGINT NOT NULL, device TEXT NOT NULL, PRIMARY KEY (user_id, device));
INSERT INTO account_devices (user_id, device) SELECT user_id, device FROM devices WHERE user_id IS NOT NULL;
"""

# When each account last saw each of its devices, and each device's stored
# records by time, as in the SQLite store.
_DEVICES_SEEN = ";\n".join((
    "ALTER TABLE account_devices ADD COLUMN last_seen DOUBLE PRECISION NOT NULL DEFAULT 0",) + KEEP_THE_LAST_SEEN + (
    "CREATE INDEX performances_by_device ON performances(device, created)",
    "CREATE INDEX session_stats_by_device ON session_stats(device, received)"))

# The schema's versions in order, as the SQLite store's.
MIGRATIONS = (_SCHEMA, _ARENA_SCHEMA, _GUARDS_SCHEMA, _NO_SIGNED_CHANGES, _ACCOUNT_DEVICES, _DEVICES_SEEN,
              aging.last_seen_schema("DOUBLE PRECISION"))


@functools.lru_cache(maxsize=256)
def numbered(sql: str) -> str:
    """A statement with "?" parameters in PostgreSQL's "$1, $2, ..." form."""
    counter = iter(range(1, 1 << 16))
    return re.sub(r"\?", lambda _: "$%d" % next(counter), sql)


class _PooledConnection(asyncpg.Connection):
    """A pool connection given back as it is: this store leaves nothing on a
    connection between uses (no session settings, session locks, listeners
    or open cursors), so the reset query the pool would send after every use,
    a round trip of its own, is only a rollback of a transaction left open."""

    async def reset(self, *, timeout: Optional[float] = None) -> None:
        if self.is_in_transaction():
            await self.execute("ROLLBACK", timeout=timeout)


class PostgresStore(Store):
    # The database is stopped, frozen or out of reach (game.GameServer.call).
    UNAVAILABLE = (OSError, asyncpg.PostgresConnectionError, asyncpg.exceptions.OperatorInterventionError,
                   asyncpg.exceptions.InsufficientResourcesError)

    def __init__(self, pool: asyncpg.Pool, address: str):
        self.pool = pool
        self.address = address
        self.answering = asyncio.Event()  # cleared while the database is out of reach
        self.answering.set()
        self._probe: Optional["asyncio.Task[None]"] = None
        # The pool's connections as turns, taken before the pool is asked:
        # so the pool never has callers waiting on it, each of which, handed
        # a connection the database dropped, would try a new one.
        self.turns = _Turns(pool.get_max_size())

    @classmethod
    async def open(cls, address: str, pool_size: int = POOL_SIZE,
                   query_seconds: Optional[float] = QUERY_SECONDS) -> "PostgresStore":
        """Connects to the database at `address` (postgresql://...) and brings
        its schema up to date; `query_seconds` None lets queries take their
        time (a tool copying a whole store)."""
        db = await asyncpg.connect(address, timeout=CONNECT_SECONDS)
        try:
            await migrate(db)
        finally:
            await db.close()
        pool = await asyncpg.create_pool(address, min_size=1, max_size=pool_size, connection_class=_PooledConnection,
                                         timeout=CONNECT_SECONDS, command_timeout=query_seconds)
        return cls(pool, address)

    async def close(self) -> None:
        """Closes the connections, each with a goodbye to the server; a
        database that does not answer in CLOSE_SECONDS is not waited for."""
        if self._probe is not None:
            self._probe.cancel()
            await asyncio.wait({self._probe})
        try:
            async with asyncio.timeout(CLOSE_SECONDS):
                await self.pool.close()
        except self.UNAVAILABLE:  # the time-out is one (an OSError)
            self.pool.terminate()

    def _connection(self) -> "_Pooled":
        return _Pooled(self, in_transaction=False)

    def _transaction(self) -> "_Pooled":
        return _Pooled(self, in_transaction=True)

    # The database out of reach ---------------------------------------------
    async def reachable(self) -> None:
        """Returns at once while the database answers; during an outage,
        once it answers again, or raises TimeoutError (one of UNAVAILABLE)
        after OUTAGE_WAIT_SECONDS."""
        if not self.answering.is_set():
            async with asyncio.timeout(OUTAGE_WAIT_SECONDS):
                await self.answering.wait()

    def out_of_reach(self) -> None:
        """A call found the database out of reach: until a connection of
        the probe's own gets through, calls wait for it (reachable)."""
        if self.answering.is_set():
            self.answering.clear()
            self.turns.refuse_waiting()
            self._probe = asyncio.ensure_future(self._probe_until_answered())

    def answered(self) -> None:
        """A call was answered: the database is back, whatever the probe says."""
        if not self.answering.is_set():
            self.answering.set()
            if self._probe is not None:
                self._probe.cancel()

    async def _probe_until_answered(self) -> None:
        seconds = PROBE_SECONDS
        while True:
            started = time.monotonic()
            try:
                db = await asyncpg.connect(self.address, timeout=seconds)
            except asyncio.CancelledError:
                raise
            except Exception:  # not yet: stopped, frozen, refusing, out of reach
                if time.monotonic() - started >= seconds:
                    seconds = min(2 * seconds, CONNECT_SECONDS)
                else:
                    await asyncio.sleep(PROBE_PAUSE_SECONDS)
                continue
            db.terminate()
            self.answering.set()
            return

    async def _fetch(self, sql: str, *args: Any) -> List[asyncpg.Record]:
        async with self._connection() as db:
            return await db.fetch(numbered(sql), *args)

    async def _fetchrow(self, sql: str, *args: Any) -> Optional[asyncpg.Record]:
        async with self._connection() as db:
            return await db.fetchrow(numbered(sql), *args)

    async def _fetchval(self, sql: str, *args: Any) -> Any:
        async with self._connection() as db:
            return await db.fetchval(numbered(sql), *args)

    async def _execute(self, sql: str, *args: Any) -> None:
        async with self._connection() as db:
            await db.execute(numbered(sql), *args)

    # Catalogue -------------------------------------------------------------
    async def seed_songs(self, songs: List[dict]) -> None:
        now = time.time()
        async with self._transaction() as db:
            for song in songs:
                values = [song[column] for column in SONG_COLUMNS]
                await db.execute(numbered(
                    "INSERT INTO songs (id, name, artist, creator_handle, genre, genre_name, difficulty, published,"
                    " publish_date, text, added) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
                    " ON CONFLICT (id) DO UPDATE SET name = excluded.name, artist = excluded.artist,"
                    " creator_handle = excluded.creator_handle,"
                    " genre = excluded.genre, genre_name = excluded.genre_name,"
                    " difficulty = excluded.difficulty, published = excluded.published,"
                    " publish_date = excluded.publish_date, text = excluded.text"), *values, song["text"], now)

    async def song_text(self, song_id: int) -> Optional[str]:
        row = await self._fetchrow("SELECT text FROM songs WHERE id = ? AND published = 1", song_id)
        return row["text"] if row else None

    async def count_downloads(self, counts: Dict[int, int]) -> None:
        async with self._transaction() as db:
            await db.executemany("UPDATE songs SET downloads = downloads + $1 WHERE id = $2",
                                 [(count, song_id) for song_id, count in counts.items()])

    async def songs(self, order: str, limit: int, query: Optional[str] = None,
                    creator: Optional[int] = None) -> List[dict]:
        sql, params = songs_query(order, limit, query, creator, like="ILIKE")
        return [song_record(row) for row in await self._fetch(sql, *params)]

    # Devices and accounts ---------------------------------------------------
    @staticmethod
    async def _touch_device(db: asyncpg.Connection, device: str, may_add: bool = True) -> Optional[Tuple[bool, Any]]:
        """Marks the device seen now, its row added when the store does not
        know it and `may_add`: (whether it was added, its account's id),
        None when it was not known and not added."""
        now = time.time()
        row = await db.fetchrow(numbered(aging.DEVICE_SEEN), device)
        if row is None and may_add:
            if await db.fetchval("INSERT INTO devices (device, first_seen, last_seen) VALUES ($1, $2, $2)"
                                 " ON CONFLICT DO NOTHING RETURNING TRUE", device, now):
                return True, None
            row = await db.fetchrow(numbered(aging.DEVICE_SEEN), device)  # added meanwhile by another request
        if row is None:
            return None
        if row["last_seen"] < now - aging.SEEN_AGAIN_AFTER:
            await db.execute(numbered(aging.SEEN_NOW), now, device)
        return False, row["user_id"]

    async def account_for_device(self, device: str) -> Optional[dict]:
        row = await self._fetchrow("SELECT users.* FROM devices JOIN users ON users.id = devices.user_id"
                                   " WHERE device = ?", device)
        return dict(row) if row else None

    async def account_by_handle(self, handle: str, device: str) -> Optional[dict]:
        row = await self._fetchrow(BY_HANDLE % "lower(handle) = lower(?)", device, handle)
        return dict(row) if row else None

    async def create_account(self, handle: str, country: str, password_hash: str, device: str) -> int:
        try:
            async with self._transaction() as db:
                user_id = await db.fetchval("INSERT INTO users (handle, country, password, created)"
                                            " VALUES ($1, $2, $3, $4) RETURNING id",
                                            handle, country, password_hash, time.time())
                await self._bind(db, device, user_id)
                return user_id
        except asyncpg.UniqueViolationError as error:
            raise Conflict(handle) from error

    async def _device_update(self, device: str, may_add: bool, sql: str, *args: Any) -> Tuple[Optional[bool], None]:
        async with self._transaction() as db:
            touched = await self._touch_device(db, device, may_add)
            if touched is None:
                return None, None
            await db.execute(numbered(sql), *args, device)
            return touched[0], None

    async def bind_device(self, device: str, user_id: int) -> None:
        async with self._transaction() as db:
            await self._bind(db, device, user_id)

    async def _bind(self, db: asyncpg.Connection, device: str, user_id: int) -> None:
        await self._touch_device(db, device)
        await db.execute("UPDATE devices SET user_id = $1 WHERE device = $2", user_id, device)
        await db.execute(numbered(SIGNED_IN), user_id, device, time.time())
        for statement in FORGET_PAST_THE_BOUND:
            await db.execute(numbered(statement), user_id, user_id, DEVICES_PER_ACCOUNT)

    async def set_password(self, user_id: int, password_hash: str) -> None:
        await self._execute("UPDATE users SET password = $1 WHERE id = $2", password_hash, user_id)

    async def set_alert_settings(self, device: str, email: str, autotweet: int, automail: int,
                                 may_add: bool) -> Tuple[Optional[bool], None]:
        return await self._device_update(device, may_add, "UPDATE devices SET email = ?, autotweet = ?, automail = ?"
                                         " WHERE device = ?", email, autotweet, automail)

    async def set_twitter_account(self, device: str, username: str, may_add: bool) -> Tuple[Optional[bool], None]:
        return await self._device_update(device, may_add, "UPDATE devices SET twitter_user = ? WHERE device = ?",
                                         username)

    async def device_settings(self, device: str) -> Optional[dict]:
        row = await self._fetchrow("SELECT email, autotweet, automail, twitter_user, client_stats FROM devices"
                                   " WHERE device = ?", device)
        return dict(row) if row else None

    async def save_player_stats(self, device: str, stats: dict,
                                may_add: bool) -> Tuple[Optional[bool], Optional[dict]]:
        text = json.dumps(stats, sort_keys=True)
        async with self._transaction() as db:
            touched = await self._touch_device(db, device, may_add)
            if touched is None:
                return None, None
            added, user_id = touched
            if user_id is None:
                await db.execute("UPDATE devices SET client_stats = $1 WHERE device = $2", text, device)
                return added, None
            row = await db.fetchrow("UPDATE users SET client_stats = $1 WHERE id = $2 RETURNING *", text, user_id)
            await db.execute(numbered(SEEN), time.time(), user_id, device)
            return added, player_record(row)

    async def player(self, user_id: int) -> Optional[dict]:
        row = await self._fetchrow("SELECT * FROM users WHERE id = ?", user_id)
        return player_record(row) if row else None

    async def rankings(self, order: str, limit: int) -> List[dict]:
        column = {"judges": "performances_judged", "performers": "performances"}[order]
        rows = await self._fetch("SELECT * FROM users WHERE " + column + " > 0 ORDER BY " + column
                                 + " DESC, id LIMIT ?", limit)
        return [player_record(row) for row in rows]

    # Uploads ----------------------------------------------------------------
    async def record_session_stats(self, device: str, record: dict, signature: str) -> bool:
        row = await self._fetchrow("INSERT INTO session_stats (device, received, record, signature)"
                                   " VALUES (?, ?, ?, ?) ON CONFLICT (signature) DO NOTHING RETURNING id",
                                   device, time.time(), json.dumps(record, sort_keys=True), signature)
        return row is not None

    async def stored_before(self, device: str, before: float) -> bool:
        return bool(await self._fetchval(STORED_BEFORE, device, before, device, before))

    async def add_performance(self, device: str, song_id: int, latitude: float, longitude: float, snippet: bytes,
                              signature: str) -> Optional[int]:
        async with self._transaction() as db:
            new = await db.fetchval(
                "INSERT INTO performances (device, user_id, song_id, latitude, longitude, snippet, created,"
                " signature) SELECT $1, (SELECT user_id FROM devices WHERE device = $1), $2, $3, $4, $5, $6, $7"
                " WHERE EXISTS (SELECT 1 FROM songs WHERE id = $2)"
                " ON CONFLICT (signature) DO NOTHING RETURNING id",
                device, song_id, latitude, longitude, snippet, time.time(), signature)
            if new is not None:
                return new
            return await db.fetchval("SELECT id FROM performances WHERE signature = $1", signature)

    async def performance(self, performance_id: int) -> Optional[dict]:
        return performance_with_snippet(
            await self._fetchrow(PERFORMANCE_SELECT + " WHERE performances.id = ?", performance_id))

    async def performances(self, order: str, limit: int, performer: Optional[int] = None) -> List[dict]:
        # Only the list's columns: the snippets stay in the database.
        sql, params = performances_query(order, limit, performer, _PERFORMANCE_LIST_COLUMNS)
        return [performance_record(row) for row in await self._fetch(sql, *params)]

    # Judging ----------------------------------------------------------------
    async def record_judging(self, session: dict) -> int:
        async with self._transaction() as db:
            return await record_judging(db, session)

    async def judging_session(self, session_id: Optional[int] = None,
                              short_id: Optional[str] = None) -> Optional[dict]:
        if session_id is not None:
            row = await self._fetchrow("SELECT * FROM judging_sessions WHERE id = ?", session_id)
        elif short_id is not None:
            row = await self._fetchrow("SELECT * FROM judging_sessions WHERE short_id = ?", short_id)
        else:
            picked = random_id(await self._fetchrow(SESSION_ID_BOUNDS))
            row = None if picked is None else await self._fetchrow(SESSION_AT_OR_AFTER, picked)
        if row is None:
            return None
        return judged_session(row, await self._fetch("SELECT * FROM judging_judges WHERE session_id = ?"
                                                     " ORDER BY slot", row["id"]))

    async def judging_sessions(self, limit: int, performance: Optional[int] = None, judge: Optional[int] = None,
                               performer: Optional[int] = None, since: Optional[float] = None) -> List[dict]:
        sql, params = judged_sessions_query(limit, performance, judge, performer, since)
        rows = await self._fetch(sql, *params)
        judges: Dict[int, List[asyncpg.Record]] = {}
        if rows:
            for judge_row in await self._fetch("SELECT session_id, slot, user_id, name FROM judging_judges"
                                               " WHERE session_id = ANY(?) ORDER BY slot", [row["id"] for row in rows]):
                judges.setdefault(judge_row["session_id"], []).append(judge_row)
        return [judged_session_entry(row, judges.get(row["id"], [])) for row in rows]

    async def add_heart(self, device: str, short_id: str) -> Optional[bool]:
        async with self._transaction() as db:
            row = await db.fetchrow("SELECT judging_sessions.id, performer_user, performances.device AS performer_device"
                                    " FROM judging_sessions LEFT JOIN performances"
                                    " ON performances.id = judging_sessions.performance_id WHERE short_id = $1",
                                    short_id)
            if row is None:
                return False
            session_id = row["id"]
            account = await db.fetchval("SELECT user_id FROM devices WHERE device = $1", device)
            if device == row["performer_device"] or (
                    account is not None and row["performer_user"] is not None and account == row["performer_user"]):
                return None
            added = await db.fetchval("INSERT INTO hearts (device, session_id) VALUES ($1, $2)"
                                      " ON CONFLICT DO NOTHING RETURNING session_id", device, session_id)
            if added is not None:
                await db.execute("UPDATE judging_sessions SET hearts = hearts + 1 WHERE id = $1", session_id)
            return True

    async def add_abuse_report(self, device: str, handle: str, short_id: str) -> None:
        await self._execute("INSERT INTO abuse_reports (device, handle, short_id, received)"
                            " SELECT $1, $2, $3, $4 WHERE NOT EXISTS (SELECT 1 FROM abuse_reports"
                            " WHERE device = $1 AND handle = $2 AND short_id = $3)",
                            device, handle, short_id, time.time())

    async def add_event(self, device: str, kind: int, value: int) -> None:
        async with self._connection() as db:
            await add_event(db, device, kind, value)

    # Achievements -----------------------------------------------------------
    async def complete_achievements(self, owner: str, aids: List[int], device: Optional[str] = None,
                                    may_add: bool = True) -> Tuple[Optional[bool], List[int]]:
        async with self._transaction() as db:
            touched = (False, None) if device is None else await self._touch_device(db, device, may_add)
            if touched is None:
                return None, []
            if aids:
                await db.execute("INSERT INTO achievements (owner, aid) SELECT $1, unnest($2::bigint[])"
                                 " ON CONFLICT DO NOTHING", owner, list(aids))
            rows = await db.fetch("SELECT aid FROM achievements WHERE owner = $1 ORDER BY aid", owner)
            return touched[0], [row["aid"] for row in rows]

    # Content ----------------------------------------------------------------
    async def set_content(self, name: str, data: bytes, updated: float) -> None:
        await self._execute("INSERT INTO content (name, data, updated) VALUES ($1, $2, $3)"
                            " ON CONFLICT (name) DO UPDATE SET data = excluded.data, updated = excluded.updated"
                            " WHERE content.data != excluded.data", name, data, updated)

    async def content(self, name: str) -> Optional[Tuple[bytes, float]]:
        row = await self._fetchrow("SELECT data, updated FROM content WHERE name = ?", name)
        return (bytes(row["data"]), row["updated"]) if row else None

    # Guards against abuse ---------------------------------------------------
    async def age_out(self, now: float) -> bool:
        devices_before, reports_before, events_before = aging.due(now)
        async with self._transaction() as db:
            aged = [row["device"] for row in await db.fetch(numbered(aging.UNSEEN_DEVICES), devices_before,
                                                            devices_before, aging.AGED_AT_ONCE)]
            if aged:
                for statement in aging.THEIRS:
                    await db.executemany(numbered(statement), [(device,) for device in aged])
            reports = _count(await db.execute(numbered(aging.OLD_REPORTS), reports_before, aging.AGED_AT_ONCE))
            events = _count(await db.execute(numbered(aging.OLD_EVENTS), events_before, aging.AGED_AT_ONCE))
        return max(len(aged), reports, events) >= aging.AGED_AT_ONCE

    async def record_account_origin(self, user_id: int, device: str, address: str) -> None:
        await self._execute("INSERT INTO account_origins (user_id, device, address, created)"
                            " VALUES ($1, $2, $3, $4) ON CONFLICT (user_id) DO UPDATE SET device = excluded.device,"
                            " address = excluded.address, created = excluded.created",
                            user_id, device, address, time.time())

    async def accounts_made(self, device: str, addresses: Sequence[str], device_since: float,
                            address_since: float) -> Tuple[int, int]:
        by_device = await self._fetchval("SELECT COUNT(*) FROM account_origins WHERE device = $1 AND created > $2",
                                         device, device_since)
        if not addresses:
            return by_device, 0
        by_address = await self._fetchval("SELECT COUNT(*) FROM account_origins WHERE address = ANY($1::text[])"
                                          " AND created > $2", list(addresses), address_since)
        return by_device, by_address

    # The Arena's shared state -------------------------------------------------
    async def arena_write(self, logic: Callable[..., Any], *args: Any) -> Any:
        async with self._transaction() as db:
            return await logic(ArenaTables(_ArenaConnection(db)), *args)


def _count(status: str) -> int:
    """The rows a statement changed, from its status ("DELETE 3")."""
    return int(status.rsplit(" ", 1)[-1])


# The list's columns of a performance (all but the snippet).
_PERFORMANCE_LIST_COLUMNS = ", ".join("performances." + column for column in (
    "id", "device", "user_id", "song_id", "latitude", "longitude", "created", "score_sum", "scores",
    "judging_sessions", "default_session", "signature"))


class _Pooled:
    """A pooled connection for an `async with`, waited for only so long;
    `in_transaction`, in a transaction committed when the block ends and
    rolled back when it raises.

    A statement interrupted (out of time, or its caller gone) leaves the
    driver waiting, with no time limit, for the server to confirm the
    interruption before the connection serves again, and a frozen server
    never does. Such a connection is dropped, not rolled back or given back:
    the server undoes the open transaction of a connection it loses."""

    def __init__(self, store: PostgresStore, in_transaction: bool):
        self.store = store
        self.pool = store.pool
        self.in_transaction = in_transaction
        self.transaction: Optional[asyncpg.transaction.Transaction] = None

    async def __aenter__(self) -> asyncpg.Connection:
        await self.store.reachable()
        await self.store.turns.take(POOL_WAIT_SECONDS)
        try:
            self.db = await self.pool.acquire(timeout=POOL_WAIT_SECONDS)
        except BaseException as error:
            self.store.turns.give_back()
            self._noted(error)
            raise
        if self.in_transaction:
            try:
                self.transaction = self.db.transaction()
                await self.transaction.start()
            except BaseException as error:
                self._noted(error)
                await self._give_back(isinstance(error, _INTERRUPTED))
                raise
        return self.db

    async def __aexit__(self, kind: Optional[Type[BaseException]], error: Optional[BaseException],
                        trace: Optional[TracebackType]) -> None:
        self._noted(error)
        interrupted = isinstance(error, _INTERRUPTED)
        try:
            if self.transaction is not None and not interrupted:
                await (self.transaction.commit() if kind is None else self.transaction.rollback())
        except BaseException as ending:
            self._noted(ending)
            interrupted = interrupted or isinstance(ending, _INTERRUPTED)
            raise
        finally:
            await self._give_back(interrupted)

    def _noted(self, error: Optional[BaseException]) -> None:
        if isinstance(error, PostgresStore.UNAVAILABLE):
            self.store.out_of_reach()

    async def _give_back(self, interrupted: bool) -> None:
        try:
            if interrupted:
                self.db.terminate()  # back in the pool, closed: the pool connects anew when it needs to
            else:
                await self.pool.release(self.db)
                self.store.answered()
        finally:
            self.store.turns.give_back()


class _Turns:
    """So many turns at the pool's connections, taken in the order asked
    for, each waited for only so long; while the database is out of reach
    those waiting are refused at once."""

    def __init__(self, count: int):
        self.free = count
        self.waiting: Deque["asyncio.Future[None]"] = collections.deque()

    async def take(self, seconds: float) -> None:
        """A turn; TimeoutError (one of PostgresStore.UNAVAILABLE) when none
        comes in `seconds` or the database is found out of reach meanwhile."""
        if self.free and not self.waiting:
            self.free -= 1
            return
        turn: "asyncio.Future[None]" = asyncio.get_running_loop().create_future()
        self.waiting.append(turn)
        try:
            async with asyncio.timeout(seconds):
                await turn
        except BaseException:
            if turn.done() and not turn.cancelled() and turn.exception() is None:
                self.give_back()  # handed a turn as the wait ended
            raise
        finally:
            with contextlib.suppress(ValueError):
                self.waiting.remove(turn)

    def give_back(self) -> None:
        self.free += 1
        while self.free and self.waiting:
            turn = self.waiting.popleft()
            if not turn.done():
                self.free -= 1
                turn.set_result(None)

    def refuse_waiting(self) -> None:
        while self.waiting:
            turn = self.waiting.popleft()
            if not turn.done():
                turn.set_exception(TimeoutError("the database is out of reach"))


async def migrate(db: asyncpg.Connection) -> None:
    """Brings the database's schema up to date, one transaction per version,
    under a lock so that processes starting together apply each once."""
    await db.execute("SELECT pg_advisory_lock($1)", MIGRATION_LOCK)
    try:
        await db.execute("CREATE TABLE IF NOT EXISTS schema_version (version BIGINT NOT NULL)")
        version = await db.fetchval("SELECT version FROM schema_version") or 0
        if version > len(MIGRATIONS):
            raise RuntimeError("the database's schema (version %d) is newer than this server's (%d)"
                               % (version, len(MIGRATIONS)))
        for number in range(version, len(MIGRATIONS)):
            async with db.transaction():
                await db.execute(MIGRATIONS[number])
                await db.execute("DELETE FROM schema_version")
                await db.execute("INSERT INTO schema_version VALUES ($1)", number + 1)
    finally:
        await db.execute("SELECT pg_advisory_unlock($1)", MIGRATION_LOCK)


async def add_event(db: asyncpg.Connection, device: str, kind: int, value: int) -> None:
    await db.execute("INSERT INTO events (device, kind, value, created) VALUES ($1, $2, $3, $4)",
                     device, kind, value, time.time())


async def record_judging(db: asyncpg.Connection, session: dict) -> int:
    """Stores a finished judging session on a connection in a transaction
    (Store.record_judging)."""
    judges = session["judges"]
    scores = [judge["score"] for judge in judges if judge["score"] is not None]
    rating = sum(scores) / len(scores) if scores else 0.0
    performer = session["performer"]
    session_id = await db.fetchval(
        "INSERT INTO judging_sessions (short_id, performance_id, song_id, song_name, performer_user,"
        " performer_name, performer_country, performer_level, performer_lat, performer_lon, created,"
        " rating) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12) RETURNING id",
        session["short_id"], session["performance_id"], session["song_id"], session["song_name"],
        performer["user_id"], performer["handle"], performer["country"], performer["level"],
        performer["lat"], performer["lon"], session["created"], rating)
    await db.executemany(
        "INSERT INTO judging_judges (session_id, slot, user_id, name, country, level, alignment,"
        " lat, lon, score, comment, events) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12)",
        [(session_id, slot, judge["user_id"], judge["handle"], judge["country"], judge["level"],
          float(judge["alignment"]), judge["lat"], judge["lon"], judge["score"], judge["comment"],
          json.dumps(judge["events"])) for slot, judge in enumerate(judges)])
    for judge in judges:
        if judge["score"] is not None and judge["user_id"] is not None:
            await db.execute("UPDATE users SET performances_judged = performances_judged + 1,"
                             " score_sum = score_sum + $1, scores_given = scores_given + 1 WHERE id = $2",
                             judge["score"], judge["user_id"])
    await db.execute("UPDATE performances SET judging_sessions = judging_sessions + 1,"
                     " score_sum = score_sum + $1, scores = scores + $2,"
                     " default_session = CASE WHEN default_session = 0 THEN $3 ELSE default_session END"
                     " WHERE id = $4", sum(scores), len(scores), session_id, session["performance_id"])
    if performer["user_id"] is not None:
        await db.execute("UPDATE users SET performances = performances + 1 WHERE id = $1", performer["user_id"])
        # The two performance achievements only the server can award.
        owner = "u%d" % performer["user_id"]
        awarded = ([8] if scores and rating >= 8.0 else []) + \
                  ([9] if len(scores) == 3 and all(score == 10 for score in scores) else [])
        if awarded:
            await db.execute("INSERT INTO achievements (owner, aid) SELECT $1, unnest($2::bigint[])"
                             " ON CONFLICT DO NOTHING", owner, awarded)
    if scores:
        await db.execute("UPDATE songs SET rating_sum = rating_sum + $1, ratings = ratings + 1 WHERE id = $2",
                         rating, session["song_id"])
    return session_id


class _ArenaConnection:
    """The connection arena_tables.ArenaTables runs its statements through."""

    LOCKED = " FOR UPDATE"
    SKIP_LOCKED = " FOR UPDATE SKIP LOCKED"

    def __init__(self, db: asyncpg.Connection):
        self.db = db

    async def fetch(self, sql: str, *args: Any) -> List[asyncpg.Record]:
        return await self.db.fetch(numbered(sql), *args)

    async def execute(self, sql: str, *args: Any) -> None:
        await self.db.execute(numbered(sql), *args)

    async def lock_matching(self) -> None:
        await self.db.execute("SELECT pg_advisory_xact_lock($1)", MATCHING_LOCK)

    async def record_judging(self, record: dict) -> int:
        return await record_judging(self.db, record)

    async def add_event(self, device: str, kind: int, value: int) -> None:
        await add_event(self.db, device, kind, value)


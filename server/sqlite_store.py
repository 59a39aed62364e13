"""The SQLite store: one database file under the data folder, in WAL mode
with full synchronisation, so that a transaction that returned is on disk
and survives a crash of the process or the machine. Every statement takes
its values as parameters."""
import contextlib
import json
import os
import sqlite3
import threading
import time
from typing import Any, Callable, Coroutine, Dict, Iterator, List, Optional, Sequence, Tuple, cast

from . import aging
from .account_devices import (BY_HANDLE, DEVICES_PER_ACCOUNT, FORGET_PAST_THE_BOUND, KEEP_THE_LAST_SEEN, SEEN,
                              SIGNED_IN)
from .arena_tables import ArenaTables
from .records import (PERFORMANCE_SELECT, SESSION_AT_OR_AFTER, SESSION_ID_BOUNDS, SONG_COLUMNS, STORED_BEFORE,
                      judged_session, judged_session_entry, judged_sessions_query, performance_record,
                      performance_with_snippet, performances_query, player_record, random_id, song_record,
                      songs_query)
from .store import Conflict, Store

DATABASE_NAME = "server.sqlite3"

_SCHEMA = """
CREATE TABLE IF NOT EXISTS songs (
    id INTEGER PRIMARY KEY, name TEXT NOT NULL, artist TEXT NOT NULL DEFAULT '',
    genre INTEGER NOT NULL DEFAULT 0, genre_name TEXT NOT NULL DEFAULT '',
    creator INTEGER NOT NULL DEFAULT 0, creator_handle TEXT NOT NULL DEFAULT '',
    location TEXT NOT NULL DEFAULT '', difficulty TEXT NOT NULL DEFAULT '',
    downloads INTEGER NOT NULL DEFAULT 0, published INTEGER NOT NULL DEFAULT 1,
    publish_date TEXT, rating_sum REAL NOT NULL DEFAULT 0, ratings INTEGER NOT NULL DEFAULT 0,
    text TEXT NOT NULL, added REAL NOT NULL);
CREATE TABLE IF NOT EXISTS users (
    id INTEGER PRIMARY KEY, handle TEXT NOT NULL UNIQUE COLLATE NOCASE, country TEXT NOT NULL,
    password TEXT NOT NULL DEFAULT '', created REAL NOT NULL,
    performances INTEGER NOT NULL DEFAULT 0, performances_judged INTEGER NOT NULL DEFAULT 0,
    score_sum INTEGER NOT NULL DEFAULT 0, scores_given INTEGER NOT NULL DEFAULT 0,
    client_stats TEXT NOT NULL DEFAULT '{}');
CREATE TABLE IF NOT EXISTS devices (
    device TEXT PRIMARY KEY, user_id INTEGER REFERENCES users(id),
    email TEXT NOT NULL DEFAULT '', autotweet INTEGER NOT NULL DEFAULT 0,
    automail INTEGER NOT NULL DEFAULT 0, twitter_user TEXT NOT NULL DEFAULT '',
    client_stats TEXT NOT NULL DEFAULT '{}', first_seen REAL NOT NULL);
CREATE TABLE IF NOT EXISTS session_stats (
    id INTEGER PRIMARY KEY, device TEXT NOT NULL, received REAL NOT NULL,
    record TEXT NOT NULL, signature TEXT NOT NULL UNIQUE);
CREATE TABLE IF NOT EXISTS performances (
    id INTEGER PRIMARY KEY, device TEXT NOT NULL, user_id INTEGER, song_id INTEGER NOT NULL,
    latitude REAL NOT NULL, longitude REAL NOT NULL, snippet BLOB NOT NULL, created REAL NOT NULL,
    score_sum INTEGER NOT NULL DEFAULT 0, scores INTEGER NOT NULL DEFAULT 0,
    judging_sessions INTEGER NOT NULL DEFAULT 0, default_session INTEGER NOT NULL DEFAULT 0,
    signature TEXT NOT NULL UNIQUE);
CREATE INDEX IF NOT EXISTS performances_by_user ON performances(user_id);
CREATE TABLE IF NOT EXISTS judging_sessions (
    id INTEGER PRIMARY KEY, short_id TEXT NOT NULL UNIQUE, performance_id INTEGER NOT NULL,
    song_id INTEGER NOT NULL, song_name TEXT NOT NULL, performer_user INTEGER,
    performer_name TEXT NOT NULL, performer_country TEXT NOT NULL, performer_level TEXT NOT NULL,
    performer_lat REAL NOT NULL, performer_lon REAL NOT NULL, created REAL NOT NULL,
    rating REAL NOT NULL, hearts INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS judging_by_performance ON judging_sessions(performance_id);
CREATE INDEX IF NOT EXISTS judging_by_performer ON judging_sessions(performer_user, created);
CREATE TABLE IF NOT EXISTS judging_judges (
    session_id INTEGER NOT NULL REFERENCES judging_sessions(id), slot INTEGER NOT NULL,
    user_id INTEGER, name TEXT NOT NULL, country TEXT NOT NULL, level TEXT NOT NULL,
    alignment REAL NOT NULL, lat REAL NOT NULL, lon REAL NOT NULL,
    score INTEGER, comment TEXT NOT NULL, events TEXT NOT NULL,
    PRIMARY KEY (session_id, slot));
CREATE INDEX IF NOT EXISTS judges_by_user ON judging_judges(user_id);
CREATE TABLE IF NOT EXISTS hearts (
    device TEXT NOT NULL, session_id INTEGER NOT NULL, PRIMARY KEY (device, session_id));
CREATE TABLE IF NOT EXISTS abuse_reports (
    id INTEGER PRIMARY KEY, device TEXT NOT NULL, handle TEXT NOT NULL,
    short_id TEXT NOT NULL, received REAL NOT NULL);
CREATE TABLE IF NOT EXISTS events (
    id INTEGER PRIMARY KEY, device TEXT NOT NULL, kind INTEGER NOT NULL,
    value INTEGER NOT NULL, created REAL NOT NULL);
CREATE INDEX IF NOT EXISTS events_by_device ON events(device);
CREATE TABLE IF NOT EXISTS achievements (
    owner TEXT NOT NULL, aid INTEGER NOT NULL, PRIMARY KEY (owner, aid));
CREATE TABLE IF NOT EXISTS content (
    name TEXT PRIMARY KEY, data BLOB NOT NULL, updated REAL NOT NULL);
"""

# The Arena's live state (arena_tables.py).
_ARENA_SCHEMA = """
CREATE TABLE arena_waiting (
    device TEXT PRIMARY KEY, role TEXT NOT NULL, details TEXT NOT NULL, since REAL NOT NULL,
    last_heard REAL NOT NULL, alert_me INTEGER NOT NULL DEFAULT 0);
CREATE INDEX arena_waiting_by_role ON arena_waiting(role, since);
CREATE TABLE arena_sessions (
    id TEXT PRIMARY KEY, state TEXT NOT NULL, due REAL NOT NULL, to_store INTEGER NOT NULL DEFAULT 0);
CREATE INDEX arena_sessions_by_due ON arena_sessions(due);
CREATE TABLE arena_seated (device TEXT PRIMARY KEY, session_id TEXT NOT NULL);
CREATE INDEX arena_seated_by_session ON arena_seated(session_id);
"""

# The schema's versions in order: a database at version N has had the first N
# applied (one made before versions were counted has the first one, which
# creates only what is missing).
# Kept apart from the rows the lists read: the snippets (so that building a
# list never reads snippet bytes; an older database's are moved here), an
# index for the rated lists, the signatures of state changes (dropped again
# by the next version) and where accounts were made (guards.py).
_SNIPPETS_TABLE = "CREATE TABLE IF NOT EXISTS snippets (performance_id INTEGER PRIMARY KEY, data BLOB NOT NULL)"
_APART_SCHEMA = _SNIPPETS_TABLE + """;
CREATE INDEX performances_by_rating ON performances(CAST(score_sum AS DOUBLE PRECISION) / scores, id)
    WHERE scores > 0;
CREATE TABLE signed_changes (
    device TEXT NOT NULL, verb TEXT NOT NULL, signature TEXT NOT NULL, taken REAL NOT NULL,
    PRIMARY KEY (device, verb, signature));
CREATE TABLE account_origins (
    user_id INTEGER PRIMARY KEY, device TEXT NOT NULL, address TEXT NOT NULL, created REAL NOT NULL);
CREATE INDEX account_origins_by_device ON account_origins(device, created);
CREATE INDEX account_origins_by_address ON account_origins(address, created);
CREATE INDEX abuse_reports_by_device ON abuse_reports(device, short_id, handle);
"""

# The signatures of state changes once kept to refuse a request sent again:
# the client's forms carry nothing that cannot repeat, so a player going back
# to an earlier account or setting sent exactly such a request.
_NO_SIGNED_CHANGES = """
DROP TABLE signed_changes;
"""

# Every device ever signed in to each account (made with it, or bound to it
# by its password), so that the owner's devices are told from strangers'
# while a handle's password is being guessed (guards.py).
_ACCOUNT_DEVICES = """
CREATE TABLE account_devices (
    user_id INTEGER NOT NULL, device TEXT NOT NULL, PRIMARY KEY (user_id, device));
INSERT INTO account_devices (user_id, device) SELECT user_id, device FROM devices WHERE user_id IS NOT NULL;
"""

# When each account last saw each of its devices, so that it keeps those
# seen last (an older store's accounts keep theirs made last); and each
# device's stored records by time, so that the devices that stored on an
# earlier day are found (guards.py).
_DEVICES_SEEN = ";\n".join((
    "ALTER TABLE account_devices ADD COLUMN last_seen REAL NOT NULL DEFAULT 0",) + KEEP_THE_LAST_SEEN + (
    "CREATE INDEX performances_by_device ON performances(device, created)",
    "CREATE INDEX session_stats_by_device ON session_stats(device, received)"))

MIGRATIONS = (_SCHEMA, _ARENA_SCHEMA, _APART_SCHEMA, _NO_SIGNED_CHANGES, _ACCOUNT_DEVICES, _DEVICES_SEEN,
              aging.last_seen_schema("REAL"))
# The version that keeps the snippets apart.
_SNIPPETS_APART = 3
# An older database's snippets move out of the performance rows before
# version 3 is applied, this many bytes per transaction at most: the pages
# one batch frees take the next batch's bytes, so that the file grows by
# about one batch, not by every snippet, and so does the log.
SNIPPETS_MOVED_AT_ONCE = 8 << 20


class SqliteStore(Store):
    def __init__(self, data_dir: str):
        os.makedirs(data_dir, exist_ok=True)
        self.path = os.path.join(data_dir, DATABASE_NAME)
        # The writing connection, used by one thread at a time; readers have
        # a connection per thread (WAL lets them read beside the writer).
        self._db = self._connect()
        self._db.execute("PRAGMA journal_mode=WAL")
        self._migrate()
        self._readers = threading.local()
        self._reader_connections: List[sqlite3.Connection] = []
        self._readers_lock = threading.Lock()

    def _connect(self) -> sqlite3.Connection:
        db = sqlite3.connect(self.path, isolation_level=None, check_same_thread=False)
        db.row_factory = sqlite3.Row
        db.execute("PRAGMA synchronous=FULL")
        db.execute("PRAGMA foreign_keys=ON")
        db.execute("PRAGMA busy_timeout=5000")
        return db

    def _migrate(self) -> None:
        self._db.execute("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)")
        while True:
            if self._version() == _SNIPPETS_APART - 1:
                self._move_snippets_apart()
            # One transaction per version: its statements and the new number
            # (read inside it, so that processes starting together apply each once).
            with self._write() as db:
                version = self._version()
                if version > len(MIGRATIONS):
                    raise RuntimeError("the database's schema (version %d) is newer than this server's (%d)"
                                       % (version, len(MIGRATIONS)))
                if version == len(MIGRATIONS):
                    return
                for statement in MIGRATIONS[version].split(";"):
                    if statement.strip():
                        db.execute(statement)
                db.execute("DELETE FROM schema_version")
                db.execute("INSERT INTO schema_version VALUES (?)", (version + 1,))

    def _version(self) -> int:
        row = self._db.execute("SELECT version FROM schema_version").fetchone()
        return row["version"] if row else 0

    def _move_snippets_apart(self) -> None:
        """Moves the snippets of the performance rows into their own table,
        a batch per transaction (each taken whole or not at all: a move cut
        short goes on at the next start). The pages they leave are not
        zeroed, which would write every snippet once more: what they hold is
        kept in the new table anyway."""
        secure_delete = self._db.execute("PRAGMA secure_delete").fetchone()[0]
        self._db.execute("PRAGMA secure_delete = FAST")
        try:
            self._move_snippet_batches()
        finally:
            self._db.execute("PRAGMA secure_delete = %d" % int(secure_delete))

    def _move_snippet_batches(self) -> None:
        after = 0
        while True:
            with self._write() as db:
                db.execute(_SNIPPETS_TABLE)
                batch: List[int] = []
                size = 0
                rows = db.execute("SELECT id, length(snippet) AS size FROM performances"
                                  " WHERE id > ? AND length(snippet) > 0 ORDER BY id", (after,))
                for row in rows:
                    if batch and size + row["size"] > SNIPPETS_MOVED_AT_ONCE:
                        break
                    batch.append(row["id"])
                    size += row["size"]
                rows.close()
                if not batch:
                    return
                moved = (after, batch[-1])
                db.execute("INSERT INTO snippets (performance_id, data) SELECT id, snippet FROM performances"
                           " WHERE id > ? AND id <= ? AND length(snippet) > 0", moved)
                db.execute("UPDATE performances SET snippet = x'' WHERE id > ? AND id <= ? AND length(snippet) > 0",
                           moved)
                after = batch[-1]

    def _reader(self) -> sqlite3.Connection:
        db = getattr(self._readers, "db", None)
        if db is None:
            db = self._readers.db = self._connect()
            with self._readers_lock:
                self._reader_connections.append(db)
        return db

    @contextlib.contextmanager
    def _write(self) -> Iterator[sqlite3.Connection]:
        # Inside a batch (run_batch) each write is a savepoint of the batch's
        # transaction, so that a failing one is undone alone.
        if self._db.in_transaction:
            self._db.execute("SAVEPOINT one")
            try:
                yield self._db
            except BaseException:
                self._db.execute("ROLLBACK TO one")
                self._db.execute("RELEASE one")
                raise
            self._db.execute("RELEASE one")
            return
        self._db.execute("BEGIN IMMEDIATE")
        try:
            yield self._db
            self._db.execute("COMMIT")
        except BaseException:
            self._abandon()
            raise

    def _abandon(self) -> None:
        # A failed statement or commit: the next transaction starts clean.
        if self._db.in_transaction:
            self._db.execute("ROLLBACK")

    def run_batch(self, calls: List[Tuple[Callable[..., Any], Sequence[Any]]]) -> List[Tuple[bool, Any]]:
        # One transaction, so one synchronisation to disk, for many writes.
        self._db.execute("BEGIN IMMEDIATE")
        results = []
        try:
            for method, args in calls:
                try:
                    results.append((True, method(*args)))
                except Exception as error:  # handed to that call's caller
                    results.append((False, error))
            self._db.execute("COMMIT")
        except BaseException:
            self._abandon()
            raise
        return results

    def _one(self, sql: str, params: Sequence[Any] = ()) -> Optional[sqlite3.Row]:
        return self._reader().execute(sql, params).fetchone()

    def _all(self, sql: str, params: Sequence[Any] = ()) -> List[sqlite3.Row]:
        return self._reader().execute(sql, params).fetchall()

    # The Arena's shared state --------------------------------------------------
    def arena_write(self, logic: Callable[..., Coroutine[Any, Any, Any]], *args: Any) -> Any:
        """Runs `logic(ArenaTables, *args)` as one write transaction."""
        with self._write() as db:
            return run_to_end(logic(ArenaTables(_ArenaConnection(self, db)), *args))

    def close(self) -> None:
        with self._readers_lock:
            for db in self._reader_connections:
                db.close()
        self._db.close()

    # Catalogue -------------------------------------------------------------
    def seed_songs(self, songs: List[dict]) -> None:
        now = time.time()
        with self._write() as db:
            for song in songs:
                values = [song[column] for column in SONG_COLUMNS]
                db.execute(
                    "INSERT INTO songs (id, name, artist, creator_handle, genre, genre_name, difficulty, published,"
                    " publish_date, text, added) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
                    " ON CONFLICT(id) DO UPDATE SET name = excluded.name, artist = excluded.artist,"
                    " creator_handle = excluded.creator_handle,"
                    " genre = excluded.genre, genre_name = excluded.genre_name,"
                    " difficulty = excluded.difficulty, published = excluded.published,"
                    " publish_date = excluded.publish_date, text = excluded.text",
                    values + [song["text"], now])

    def song_text(self, song_id: int) -> Optional[str]:
        row = self._one("SELECT text FROM songs WHERE id = ? AND published = 1", (song_id,))
        return row["text"] if row else None

    def count_downloads(self, counts: Dict[int, int]) -> None:
        with self._write() as db:
            db.executemany("UPDATE songs SET downloads = downloads + ? WHERE id = ?",
                           [(count, song_id) for song_id, count in counts.items()])

    def songs(self, order: str, limit: int, query: Optional[str] = None,
              creator: Optional[int] = None) -> List[dict]:
        sql, params = songs_query(order, limit, query, creator)
        return [song_record(row) for row in self._all(sql, params)]

    # Devices and accounts ---------------------------------------------------
    @staticmethod
    def _touch_device(db: sqlite3.Connection, device: str, may_add: bool = True) -> Optional[Tuple[bool, Any]]:
        """Marks the device seen now, its row added when the store does not
        know it and `may_add`: (whether it was added, its account's id),
        None when it was not known and not added."""
        now = time.time()
        row = db.execute(aging.DEVICE_SEEN, (device,)).fetchone()
        if row is not None:
            if row["last_seen"] < now - aging.SEEN_AGAIN_AFTER:
                db.execute(aging.SEEN_NOW, (now, device))
            return False, row["user_id"]
        if not may_add:
            return None
        db.execute("INSERT INTO devices (device, first_seen, last_seen) VALUES (?, ?, ?)", (device, now, now))
        return True, None

    def account_for_device(self, device: str) -> Optional[dict]:
        row = self._one("SELECT users.* FROM devices JOIN users ON users.id = devices.user_id WHERE device = ?",
                        (device,))
        return dict(row) if row else None

    def account_by_handle(self, handle: str, device: str) -> Optional[dict]:
        row = self._one(BY_HANDLE % "handle = ?", (device, handle))
        return dict(row, device_known=bool(row["device_known"])) if row else None

    def create_account(self, handle: str, country: str, password_hash: str, device: str) -> int:
        with self._write() as db:
            try:
                cursor = db.execute("INSERT INTO users (handle, country, password, created) VALUES (?, ?, ?, ?)",
                                    (handle, country, password_hash, time.time()))
            except sqlite3.IntegrityError as error:
                raise Conflict(handle) from error
            self._bind(db, device, cursor.lastrowid)
            return _inserted(cursor)

    def bind_device(self, device: str, user_id: int) -> None:
        with self._write() as db:
            self._bind(db, device, user_id)

    def _bind(self, db: sqlite3.Connection, device: str, user_id: Optional[int]) -> None:
        self._touch_device(db, device)
        db.execute("UPDATE devices SET user_id = ? WHERE device = ?", (user_id, device))
        db.execute(SIGNED_IN, (user_id, device, time.time()))
        for statement in FORGET_PAST_THE_BOUND:
            db.execute(statement, (user_id, user_id, DEVICES_PER_ACCOUNT))

    def set_password(self, user_id: int, password_hash: str) -> None:
        with self._write() as db:
            db.execute("UPDATE users SET password = ? WHERE id = ?", (password_hash, user_id))

    def set_alert_settings(self, device: str, email: str, autotweet: int, automail: int,
                           may_add: bool) -> Tuple[Optional[bool], None]:
        with self._write() as db:
            touched = self._touch_device(db, device, may_add)
            if touched is None:
                return None, None
            db.execute("UPDATE devices SET email = ?, autotweet = ?, automail = ? WHERE device = ?",
                       (email, autotweet, automail, device))
            return touched[0], None

    def set_twitter_account(self, device: str, username: str, may_add: bool) -> Tuple[Optional[bool], None]:
        with self._write() as db:
            touched = self._touch_device(db, device, may_add)
            if touched is None:
                return None, None
            db.execute("UPDATE devices SET twitter_user = ? WHERE device = ?", (username, device))
            return touched[0], None

    def device_settings(self, device: str) -> Optional[dict]:
        row = self._one("SELECT email, autotweet, automail, twitter_user, client_stats FROM devices"
                        " WHERE device = ?", (device,))
        return dict(row) if row else None

    def save_player_stats(self, device: str, stats: dict, may_add: bool) -> Tuple[Optional[bool], Optional[dict]]:
        text = json.dumps(stats, sort_keys=True)
        with self._write() as db:
            touched = self._touch_device(db, device, may_add)
            if touched is None:
                return None, None
            added, user_id = touched
            if user_id is None:
                db.execute("UPDATE devices SET client_stats = ? WHERE device = ?", (text, device))
                return added, None
            db.execute("UPDATE users SET client_stats = ? WHERE id = ?", (text, user_id))
            db.execute(SEEN, (time.time(), user_id, device))
            return added, player_record(db.execute("SELECT * FROM users WHERE id = ?", (user_id,)).fetchone())

    def player(self, user_id: int) -> Optional[dict]:
        row = self._one("SELECT * FROM users WHERE id = ?", (user_id,))
        return player_record(row) if row else None

    def rankings(self, order: str, limit: int) -> List[dict]:
        column = {"judges": "performances_judged", "performers": "performances"}[order]
        rows = self._all("SELECT * FROM users WHERE " + column + " > 0 ORDER BY " + column + " DESC, id LIMIT ?",
                         (limit,))
        return [player_record(row) for row in rows]

    # Uploads ----------------------------------------------------------------
    def record_session_stats(self, device: str, record: dict, signature: str) -> bool:
        with self._write() as db:
            try:
                db.execute("INSERT INTO session_stats (device, received, record, signature) VALUES (?, ?, ?, ?)",
                           (device, time.time(), json.dumps(record, sort_keys=True), signature))
            except sqlite3.IntegrityError:
                return False
            return True

    def stored_before(self, device: str, before: float) -> bool:
        row = self._one(STORED_BEFORE, (device, before, device, before))
        return bool(row and row["stored"])

    def add_performance(self, device: str, song_id: int, latitude: float, longitude: float, snippet: bytes,
                        signature: str) -> Optional[int]:
        with self._write() as db:
            seen = db.execute("SELECT id FROM performances WHERE signature = ?", (signature,)).fetchone()
            if seen is not None:
                return seen["id"]
            if db.execute("SELECT 1 FROM songs WHERE id = ?", (song_id,)).fetchone() is None:
                return None
            cursor = db.execute(
                "INSERT INTO performances (device, user_id, song_id, latitude, longitude, snippet, created,"
                " signature) VALUES (?, (SELECT user_id FROM devices WHERE device = ?), ?, ?, ?, x'', ?, ?)",
                (device, device, song_id, latitude, longitude, time.time(), signature))
            db.execute("INSERT INTO snippets (performance_id, data) VALUES (?, ?)", (cursor.lastrowid, snippet))
            return _inserted(cursor)

    def performance(self, performance_id: int) -> Optional[dict]:
        return performance_with_snippet(self._one(
            PERFORMANCE_SELECT.replace("performances.*", _PERFORMANCE_LIST_COLUMNS + ", snippets.data AS snippet")
            + " LEFT JOIN snippets ON snippets.performance_id = performances.id WHERE performances.id = ?",
            (performance_id,)))

    def performances(self, order: str, limit: int, performer: Optional[int] = None) -> List[dict]:
        # Only the list's columns, from rows that hold no snippet bytes.
        sql, params = performances_query(order, limit, performer, _PERFORMANCE_LIST_COLUMNS)
        return [performance_record(row) for row in self._all(sql, params)]

    # Judging ----------------------------------------------------------------
    def record_judging(self, session: dict) -> int:
        judges = session["judges"]
        scores = [judge["score"] for judge in judges if judge["score"] is not None]
        rating = sum(scores) / len(scores) if scores else 0.0
        performer = session["performer"]
        with self._write() as db:
            cursor = db.execute(
                "INSERT INTO judging_sessions (short_id, performance_id, song_id, song_name, performer_user,"
                " performer_name, performer_country, performer_level, performer_lat, performer_lon, created,"
                " rating) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                (session["short_id"], session["performance_id"], session["song_id"], session["song_name"],
                 performer["user_id"], performer["handle"], performer["country"], performer["level"],
                 performer["lat"], performer["lon"], session["created"], rating))
            session_id = _inserted(cursor)
            for slot, judge in enumerate(judges):
                db.execute(
                    "INSERT INTO judging_judges (session_id, slot, user_id, name, country, level, alignment,"
                    " lat, lon, score, comment, events) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                    (session_id, slot, judge["user_id"], judge["handle"], judge["country"], judge["level"],
                     judge["alignment"], judge["lat"], judge["lon"], judge["score"], judge["comment"],
                     json.dumps(judge["events"])))
                if judge["score"] is not None and judge["user_id"] is not None:
                    db.execute("UPDATE users SET performances_judged = performances_judged + 1,"
                               " score_sum = score_sum + ?, scores_given = scores_given + 1 WHERE id = ?",
                               (judge["score"], judge["user_id"]))
            db.execute("UPDATE performances SET judging_sessions = judging_sessions + 1,"
                       " score_sum = score_sum + ?, scores = scores + ?,"
                       " default_session = CASE WHEN default_session = 0 THEN ? ELSE default_session END"
                       " WHERE id = ?", (sum(scores), len(scores), session_id, session["performance_id"]))
            if performer["user_id"] is not None:
                db.execute("UPDATE users SET performances = performances + 1 WHERE id = ?", (performer["user_id"],))
                # The two performance achievements only the server can award.
                owner = "u%d" % performer["user_id"]
                if scores and rating >= 8.0:
                    db.execute("INSERT OR IGNORE INTO achievements (owner, aid) VALUES (?, ?)", (owner, 8))
                if len(scores) == 3 and all(score == 10 for score in scores):
                    db.execute("INSERT OR IGNORE INTO achievements (owner, aid) VALUES (?, ?)", (owner, 9))
            if scores:
                db.execute("UPDATE songs SET rating_sum = rating_sum + ?, ratings = ratings + 1 WHERE id = ?",
                           (rating, session["song_id"]))
            return session_id

    def judging_session(self, session_id: Optional[int] = None,
                        short_id: Optional[str] = None) -> Optional[dict]:
        if session_id is not None:
            row = self._one("SELECT * FROM judging_sessions WHERE id = ?", (session_id,))
        elif short_id is not None:
            row = self._one("SELECT * FROM judging_sessions WHERE short_id = ?", (short_id,))
        else:
            picked = random_id(self._one(SESSION_ID_BOUNDS))
            row = None if picked is None else self._one(SESSION_AT_OR_AFTER, (picked,))
        if row is None:
            return None
        return judged_session(row, self._all("SELECT * FROM judging_judges WHERE session_id = ? ORDER BY slot",
                                             (row["id"],)))

    def judging_sessions(self, limit: int, performance: Optional[int] = None, judge: Optional[int] = None,
                         performer: Optional[int] = None, since: Optional[float] = None) -> List[dict]:
        sql, params = judged_sessions_query(limit, performance, judge, performer, since)
        records = []
        for row in self._all(sql, params):
            records.append(judged_session_entry(row, self._all(
                "SELECT slot, user_id, name FROM judging_judges WHERE session_id = ? ORDER BY slot", (row["id"],))))
        return records

    def add_heart(self, device: str, short_id: str) -> Optional[bool]:
        with self._write() as db:
            row = db.execute("SELECT judging_sessions.id, performer_user, performances.device AS performer_device"
                             " FROM judging_sessions LEFT JOIN performances"
                             " ON performances.id = judging_sessions.performance_id WHERE short_id = ?",
                             (short_id,)).fetchone()
            if row is None:
                return False
            account = db.execute("SELECT user_id FROM devices WHERE device = ?", (device,)).fetchone()
            if device == row["performer_device"] or (
                    account is not None and row["performer_user"] is not None
                    and account["user_id"] == row["performer_user"]):
                return None
            cursor = db.execute("INSERT OR IGNORE INTO hearts (device, session_id) VALUES (?, ?)", (device, row["id"]))
            if cursor.rowcount:
                db.execute("UPDATE judging_sessions SET hearts = hearts + 1 WHERE id = ?", (row["id"],))
            return True

    def add_abuse_report(self, device: str, handle: str, short_id: str) -> None:
        with self._write() as db:
            db.execute("INSERT INTO abuse_reports (device, handle, short_id, received) SELECT ?, ?, ?, ?"
                       " WHERE NOT EXISTS (SELECT 1 FROM abuse_reports WHERE device = ? AND handle = ?"
                       " AND short_id = ?)", (device, handle, short_id, time.time(), device, handle, short_id))

    def add_event(self, device: str, kind: int, value: int) -> None:
        with self._write() as db:
            db.execute("INSERT INTO events (device, kind, value, created) VALUES (?, ?, ?, ?)",
                       (device, kind, value, time.time()))

    # Achievements -----------------------------------------------------------
    def complete_achievements(self, owner: str, aids: List[int], device: Optional[str] = None,
                              may_add: bool = True) -> Tuple[Optional[bool], List[int]]:
        with self._write() as db:
            touched = (False, None) if device is None else self._touch_device(db, device, may_add)
            if touched is None:
                return None, []
            for aid in aids:
                db.execute("INSERT OR IGNORE INTO achievements (owner, aid) VALUES (?, ?)", (owner, aid))
            rows = db.execute("SELECT aid FROM achievements WHERE owner = ? ORDER BY aid", (owner,)).fetchall()
            return touched[0], [row["aid"] for row in rows]

    # Content ----------------------------------------------------------------
    def set_content(self, name: str, data: bytes, updated: float) -> None:
        with self._write() as db:
            db.execute("INSERT INTO content (name, data, updated) VALUES (?, ?, ?)"
                       " ON CONFLICT(name) DO UPDATE SET data = excluded.data, updated = excluded.updated"
                       " WHERE content.data != excluded.data", (name, data, updated))

    def content(self, name: str) -> Optional[Tuple[bytes, float]]:
        row = self._one("SELECT data, updated FROM content WHERE name = ?", (name,))
        return (bytes(row["data"]), row["updated"]) if row else None

    # Guards against abuse ---------------------------------------------------
    def age_out(self, now: float) -> bool:
        devices_before, reports_before, events_before = aging.due(now)
        with self._write() as db:
            aged = [row["device"] for row in db.execute(aging.UNSEEN_DEVICES, (
                devices_before, devices_before, aging.AGED_AT_ONCE)).fetchall()]
            for statement in aging.THEIRS:
                db.executemany(statement, [(device,) for device in aged])
            reports = db.execute(aging.OLD_REPORTS, (reports_before, aging.AGED_AT_ONCE)).rowcount
            events = db.execute(aging.OLD_EVENTS, (events_before, aging.AGED_AT_ONCE)).rowcount
        return max(len(aged), reports, events) >= aging.AGED_AT_ONCE

    def record_account_origin(self, user_id: int, device: str, address: str) -> None:
        with self._write() as db:
            db.execute("INSERT OR REPLACE INTO account_origins (user_id, device, address, created) VALUES (?, ?, ?, ?)",
                       (user_id, device, address, time.time()))

    def accounts_made(self, device: str, addresses: Sequence[str], device_since: float,
                      address_since: float) -> Tuple[int, int]:
        by_device = self._all("SELECT COUNT(*) AS n FROM account_origins WHERE device = ? AND created > ?",
                              (device, device_since))[0]["n"]
        if not addresses:
            return by_device, 0
        by_address = self._all("SELECT COUNT(*) AS n FROM account_origins WHERE address IN (%s) AND created > ?"
                               % ", ".join("?" * len(addresses)), (*addresses, address_since))[0]["n"]
        return by_device, by_address


# What a list shows of a performance: everything but its snippet.
_PERFORMANCE_LIST_COLUMNS = ", ".join("performances." + column for column in (
    "id", "device", "user_id", "song_id", "latitude", "longitude", "created", "score_sum", "scores",
    "judging_sessions", "default_session", "signature"))


def _inserted(cursor: sqlite3.Cursor) -> int:
    """The id of the row an INSERT has just made."""
    return cast(int, cursor.lastrowid)


def run_to_end(coroutine: Coroutine[Any, Any, Any]) -> Any:
    """The result of a coroutine that never waits: the Arena's logic over
    this store's connections, whose calls all complete at once."""
    try:
        coroutine.send(None)
    except StopIteration as done:
        return done.value
    coroutine.close()
    raise RuntimeError("a SQLite transaction waited")


class _ArenaConnection:
    """The connection arena_tables.ArenaTables runs its statements through."""

    # One writer at a time: the transaction itself is the lock.
    LOCKED = ""
    SKIP_LOCKED = ""

    def __init__(self, store: SqliteStore, db: sqlite3.Connection):
        self.store = store
        self.db = db

    async def fetch(self, sql: str, *args: Any) -> List[sqlite3.Row]:
        return self.db.execute(sql, args).fetchall()

    async def execute(self, sql: str, *args: Any) -> None:
        self.db.execute(sql, args)

    async def lock_matching(self) -> None:
        pass

    async def record_judging(self, record: dict) -> int:
        return self.store.record_judging(record)

    async def add_event(self, device: str, kind: int, value: int) -> None:
        self.store.add_event(device, kind, value)

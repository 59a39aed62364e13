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
from typing import Dict, Tuple

from . import players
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

# Kept apart from the rows the lists read: the snippets (so that building a
# list never reads snippet bytes), the replay guard's signatures and where
# accounts were made (guards.py).
_APART_SCHEMA = """
CREATE TABLE IF NOT EXISTS snippets (performance_id INTEGER PRIMARY KEY, data BLOB NOT NULL);
CREATE INDEX IF NOT EXISTS performances_holding_snippets ON performances(id) WHERE snippet != x'';
CREATE INDEX IF NOT EXISTS performances_by_rating ON performances(CAST(score_sum AS REAL) / scores, id)
    WHERE scores > 0;
CREATE TABLE IF NOT EXISTS signed_changes (
    device TEXT NOT NULL, verb TEXT NOT NULL, signature TEXT NOT NULL, taken REAL NOT NULL,
    PRIMARY KEY (device, verb, signature));
CREATE TABLE IF NOT EXISTS account_origins (
    user_id INTEGER PRIMARY KEY, device TEXT NOT NULL, address TEXT NOT NULL, created REAL NOT NULL);
CREATE INDEX IF NOT EXISTS account_origins_by_device ON account_origins(device, created);
CREATE INDEX IF NOT EXISTS account_origins_by_address ON account_origins(address, created);
CREATE INDEX IF NOT EXISTS abuse_reports_by_device ON abuse_reports(device, short_id, handle);
"""

_SONG_COLUMNS = ("id", "name", "artist", "genre", "genre_name", "difficulty", "published", "publish_date")
# What a list shows of a song (not its text).
_SONG_LIST_COLUMNS = ("id, name, artist, genre, genre_name, creator, creator_handle, location, difficulty, downloads,"
                      " published, publish_date, rating_sum, ratings")


def _song_record(row):
    rank = row["rating_sum"] / row["ratings"] if row["ratings"] else 0.0
    record = {"objID": row["id"], "name": row["name"], "artist": row["artist"], "genre": row["genre"],
              "genreName": row["genre_name"], "creator": row["creator"],
              "creatorHandle": row["creator_handle"], "location": row["location"], "rank": float(rank),
              "difficulty": row["difficulty"], "downloads": row["downloads"], "published": row["published"]}
    if row["publish_date"] is not None:
        record["publishDate"] = row["publish_date"]
    return record


def _player_record(row):
    return {"objID": row["id"], "name": row["handle"], "countryCode": row["country"],
            "performerLevelDescription": players.performer_level(row["performances"]),
            "performances": row["performances"],
            "judgeLevelDescription": players.judge_level(row["performances_judged"]),
            "performancesJudged": row["performances_judged"],
            "alignmentValue": players.alignment(row["score_sum"], row["scores_given"])}


class SqliteStore(Store):
    def __init__(self, data_dir):
        os.makedirs(data_dir, exist_ok=True)
        self.path = os.path.join(data_dir, DATABASE_NAME)
        # The writing connection, used by one thread at a time; readers have
        # a connection per thread (WAL lets them read beside the writer).
        self._db = self._connect()
        self._db.execute("PRAGMA journal_mode=WAL")
        self._db.executescript(_SCHEMA)
        self._db.executescript(_APART_SCHEMA)
        self._move_snippets_apart()
        self._readers = threading.local()
        self._reader_connections = []
        self._readers_lock = threading.Lock()

    def _connect(self):
        db = sqlite3.connect(self.path, isolation_level=None, check_same_thread=False)
        db.row_factory = sqlite3.Row
        db.execute("PRAGMA synchronous=FULL")
        db.execute("PRAGMA foreign_keys=ON")
        db.execute("PRAGMA busy_timeout=5000")
        return db

    def _reader(self):
        db = getattr(self._readers, "db", None)
        if db is None:
            db = self._readers.db = self._connect()
            with self._readers_lock:
                self._reader_connections.append(db)
        return db

    @contextlib.contextmanager
    def _write(self):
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

    def _abandon(self):
        # A failed statement or commit: the next transaction starts clean.
        if self._db.in_transaction:
            self._db.execute("ROLLBACK")

    def run_batch(self, calls):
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

    def _one(self, sql, params=()):
        return self._reader().execute(sql, params).fetchone()

    def _all(self, sql, params=()):
        return self._reader().execute(sql, params).fetchall()

    def close(self):
        with self._readers_lock:
            for db in self._reader_connections:
                db.close()
        self._db.close()

    # Catalogue -------------------------------------------------------------
    def seed_songs(self, songs):
        now = time.time()
        with self._write() as db:
            for song in songs:
                values = [song[column] for column in _SONG_COLUMNS]
                db.execute(
                    "INSERT INTO songs (id, name, artist, genre, genre_name, difficulty, published, publish_date,"
                    " text, added) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
                    " ON CONFLICT(id) DO UPDATE SET name = excluded.name, artist = excluded.artist,"
                    " genre = excluded.genre, genre_name = excluded.genre_name,"
                    " difficulty = excluded.difficulty, published = excluded.published,"
                    " publish_date = excluded.publish_date, text = excluded.text",
                    values + [song["text"], now])

    def song_text(self, song_id):
        row = self._one("SELECT text FROM songs WHERE id = ? AND published = 1", (song_id,))
        return row["text"] if row else None

    def count_downloads(self, counts: Dict[int, int]) -> None:
        with self._write() as db:
            db.executemany("UPDATE songs SET downloads = downloads + ? WHERE id = ?",
                           [(count, song_id) for song_id, count in counts.items()])

    def songs(self, order, limit, query=None, creator=None):
        where, params = ["published = 1"], []
        if query is not None:
            pattern = "%" + query.replace("\\", "\\\\").replace("%", "\\%").replace("_", "\\_") + "%"
            where.append("(name LIKE ? ESCAPE '\\' OR artist LIKE ? ESCAPE '\\')")
            params += [pattern, pattern]
        if creator is not None:
            where.append("creator = ?")
            params.append(creator)
        ordering = {"rank": "CASE WHEN ratings > 0 THEN rating_sum / ratings ELSE 0 END DESC, downloads DESC, id",
                    "new": "COALESCE(publish_date, '') DESC, id DESC"}[order]
        rows = self._all("SELECT " + _SONG_LIST_COLUMNS + " FROM songs WHERE " + " AND ".join(where)
                         + " ORDER BY " + ordering + " LIMIT ?", params + [limit])
        return [_song_record(row) for row in rows]

    # Devices and accounts ---------------------------------------------------
    def _touch_device(self, db, device):
        db.execute("INSERT OR IGNORE INTO devices (device, first_seen) VALUES (?, ?)", (device, time.time()))

    def account_for_device(self, device):
        row = self._one("SELECT users.* FROM devices JOIN users ON users.id = devices.user_id WHERE device = ?",
                        (device,))
        return dict(row) if row else None

    def account_by_handle(self, handle):
        row = self._one("SELECT * FROM users WHERE handle = ?", (handle,))
        return dict(row) if row else None

    def create_account(self, handle, country, password_hash, device):
        with self._write() as db:
            try:
                cursor = db.execute("INSERT INTO users (handle, country, password, created) VALUES (?, ?, ?, ?)",
                                    (handle, country, password_hash, time.time()))
            except sqlite3.IntegrityError as error:
                raise Conflict(handle) from error
            self._touch_device(db, device)
            db.execute("UPDATE devices SET user_id = ? WHERE device = ?", (cursor.lastrowid, device))
            return cursor.lastrowid

    def bind_device(self, device, user_id):
        with self._write() as db:
            self._touch_device(db, device)
            db.execute("UPDATE devices SET user_id = ? WHERE device = ?", (user_id, device))

    def set_password(self, user_id, password_hash):
        with self._write() as db:
            db.execute("UPDATE users SET password = ? WHERE id = ?", (password_hash, user_id))

    def set_alert_settings(self, device, email, autotweet, automail):
        with self._write() as db:
            self._touch_device(db, device)
            db.execute("UPDATE devices SET email = ?, autotweet = ?, automail = ? WHERE device = ?",
                       (email, autotweet, automail, device))

    def set_twitter_account(self, device, username):
        with self._write() as db:
            self._touch_device(db, device)
            db.execute("UPDATE devices SET twitter_user = ? WHERE device = ?", (username, device))

    def device_settings(self, device):
        row = self._one("SELECT email, autotweet, automail, twitter_user, client_stats FROM devices"
                        " WHERE device = ?", (device,))
        return dict(row) if row else None

    def save_player_stats(self, device, stats):
        text = json.dumps(stats, sort_keys=True)
        with self._write() as db:
            self._touch_device(db, device)
            row = db.execute("SELECT user_id FROM devices WHERE device = ?", (device,)).fetchone()
            if row["user_id"] is None:
                db.execute("UPDATE devices SET client_stats = ? WHERE device = ?", (text, device))
                return None
            db.execute("UPDATE users SET client_stats = ? WHERE id = ?", (text, row["user_id"]))
            return _player_record(db.execute("SELECT * FROM users WHERE id = ?", (row["user_id"],)).fetchone())

    def player(self, user_id):
        row = self._one("SELECT * FROM users WHERE id = ?", (user_id,))
        return _player_record(row) if row else None

    def rankings(self, order, limit):
        column = {"judges": "performances_judged", "performers": "performances"}[order]
        rows = self._all("SELECT * FROM users WHERE " + column + " > 0 ORDER BY " + column + " DESC, id LIMIT ?",
                         (limit,))
        return [_player_record(row) for row in rows]

    # Uploads ----------------------------------------------------------------
    def record_session_stats(self, device, record, signature):
        with self._write() as db:
            try:
                db.execute("INSERT INTO session_stats (device, received, record, signature) VALUES (?, ?, ?, ?)",
                           (device, time.time(), json.dumps(record, sort_keys=True), signature))
            except sqlite3.IntegrityError:
                return False
            return True

    def add_performance(self, device, user_id, song_id, latitude, longitude, snippet, signature):
        with self._write() as db:
            seen = db.execute("SELECT id FROM performances WHERE signature = ?", (signature,)).fetchone()
            if seen is not None:
                return seen["id"]
            cursor = db.execute(
                "INSERT INTO performances (device, user_id, song_id, latitude, longitude, snippet, created,"
                " signature) VALUES (?, ?, ?, ?, ?, x'', ?, ?)",
                (device, user_id, song_id, latitude, longitude, time.time(), signature))
            db.execute("INSERT INTO snippets (performance_id, data) VALUES (?, ?)", (cursor.lastrowid, snippet))
            return cursor.lastrowid

    def _move_snippets_apart(self):
        # Older databases kept the bytes in the performance rows themselves.
        with self._write() as db:
            db.execute("INSERT OR IGNORE INTO snippets (performance_id, data)"
                       " SELECT id, snippet FROM performances WHERE snippet != x''")
            db.execute("UPDATE performances SET snippet = x'' WHERE snippet != x''")

    # What the lists show of a performance: never its snippet.
    _PERFORMANCE_SELECT = (
        "SELECT performances.id, performances.user_id, performances.song_id, performances.created,"
        " performances.score_sum, performances.scores, performances.judging_sessions,"
        " performances.default_session, COALESCE(songs.name, '') AS song_name, COALESCE(users.handle, '') AS handle"
        " FROM performances LEFT JOIN songs ON songs.id = performances.song_id"
        " LEFT JOIN users ON users.id = performances.user_id")

    @staticmethod
    def _performance_record(row):
        return {"objID": row["id"], "name": row["song_name"], "timestamp": int(row["created"]),
                "song": row["song_id"], "performerName": row["handle"], "performer": row["user_id"] or 0,
                "rating": float(row["score_sum"] / row["scores"]) if row["scores"] else 0.0,
                "numberOfJudgingSessions": row["judging_sessions"],
                "defaultJudgingSession": row["default_session"]}

    def performance(self, performance_id):
        row = self._one(self._PERFORMANCE_SELECT.replace("SELECT ", "SELECT performances.device, snippets.data, ", 1)
                        + " LEFT JOIN snippets ON snippets.performance_id = performances.id"
                        " WHERE performances.id = ?", (performance_id,))
        if row is None:
            return None
        record = self._performance_record(row)
        record["snippet"] = bytes(row["data"] or b"")
        record["device"] = row["device"]
        return record

    def performances(self, order, limit, performer=None):
        where, params = [], []
        if performer is not None:
            where.append("performances.user_id = ?")
            params.append(performer)
        if order in ("rated", "debacles"):
            where.append("performances.scores > 0")
        rating = "CAST(performances.score_sum AS REAL) / performances.scores"
        ordering = {"new": "performances.id DESC", "rated": rating + " DESC, performances.id DESC",
                    "debacles": rating + " ASC, performances.id DESC"}[order]
        sql = self._PERFORMANCE_SELECT + (" WHERE " + " AND ".join(where) if where else "")
        rows = self._all(sql + " ORDER BY " + ordering + " LIMIT ?", params + [limit])
        return [self._performance_record(row) for row in rows]

    # Judging ----------------------------------------------------------------
    def record_judging(self, session):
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
            session_id = cursor.lastrowid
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

    def judging_session(self, session_id=None, short_id=None):
        if session_id is not None:
            row = self._one("SELECT * FROM judging_sessions WHERE id = ?", (session_id,))
        elif short_id is not None:
            row = self._one("SELECT * FROM judging_sessions WHERE short_id = ?", (short_id,))
        else:
            row = self._one("SELECT * FROM judging_sessions ORDER BY RANDOM() LIMIT 1")
        if row is None:
            return None
        session = dict(row)
        session["judges"] = []
        for judge in self._all("SELECT * FROM judging_judges WHERE session_id = ? ORDER BY slot", (row["id"],)):
            judge = dict(judge)
            judge["events"] = json.loads(judge["events"])
            session["judges"].append(judge)
        return session

    def judging_sessions(self, limit, performance=None, judge=None, performer=None, since=None):
        where, params = [], []
        for value, condition in ((performance, "s.performance_id = ?"),
                                 (judge, "s.id IN (SELECT session_id FROM judging_judges WHERE user_id = ?)"),
                                 (performer, "s.performer_user = ?"), (since, "s.created > ?")):
            if value is not None:
                where.append(condition)
                params.append(value)
        sql = "SELECT s.* FROM judging_sessions AS s" + (" WHERE " + " AND ".join(where) if where else "")
        records = []
        for row in self._all(sql + " ORDER BY s.id DESC LIMIT ?", params + [limit]):
            record = {"objID": row["id"], "name": row["song_name"], "song": row["song_id"],
                      "songName": row["song_name"], "timestamp": int(row["created"]), "rating": float(row["rating"])}
            for judge in self._all("SELECT slot, user_id, name FROM judging_judges WHERE session_id = ?"
                                   " ORDER BY slot", (row["id"],)):
                record["judge%dName" % (judge["slot"] + 1)] = judge["name"]
                record["judge%d" % (judge["slot"] + 1)] = judge["user_id"] or 0
            records.append(record)
        return records

    def add_heart(self, device, short_id):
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

    def add_abuse_report(self, device, handle, short_id):
        with self._write() as db:
            db.execute("INSERT INTO abuse_reports (device, handle, short_id, received) SELECT ?, ?, ?, ?"
                       " WHERE NOT EXISTS (SELECT 1 FROM abuse_reports WHERE device = ? AND handle = ?"
                       " AND short_id = ?)", (device, handle, short_id, time.time(), device, handle, short_id))

    def add_event(self, device, kind, value):
        with self._write() as db:
            db.execute("INSERT INTO events (device, kind, value, created) VALUES (?, ?, ?, ?)",
                       (device, kind, value, time.time()))

    def take_events(self, device):
        with self._write() as db:
            rows = db.execute("SELECT id, kind, value FROM events WHERE device = ? ORDER BY id", (device,)).fetchall()
            if rows:
                db.execute("DELETE FROM events WHERE device = ? AND id <= ?", (device, rows[-1]["id"]))
            return [(row["kind"], row["value"]) for row in rows]

    # Achievements -----------------------------------------------------------
    def complete_achievements(self, owner, aids):
        with self._write() as db:
            for aid in aids:
                db.execute("INSERT OR IGNORE INTO achievements (owner, aid) VALUES (?, ?)", (owner, aid))
            rows = db.execute("SELECT aid FROM achievements WHERE owner = ? ORDER BY aid", (owner,)).fetchall()
            return [row["aid"] for row in rows]

    # Content ----------------------------------------------------------------
    def set_content(self, name, data, updated):
        with self._write() as db:
            db.execute("INSERT INTO content (name, data, updated) VALUES (?, ?, ?)"
                       " ON CONFLICT(name) DO UPDATE SET data = excluded.data, updated = excluded.updated"
                       " WHERE content.data != excluded.data", (name, data, updated))

    def content(self, name):
        row = self._one("SELECT data, updated FROM content WHERE name = ?", (name,))
        return (bytes(row["data"]), row["updated"]) if row else None

    # Guards against abuse ---------------------------------------------------
    def take_signed_change(self, device: str, verb: str, signature: str) -> bool:
        with self._write() as db:
            latest = db.execute("SELECT signature FROM signed_changes WHERE device = ? AND verb = ?"
                                " ORDER BY rowid DESC LIMIT 1", (device, verb)).fetchone()
            if latest is not None and latest["signature"] == signature:
                return True
            try:
                db.execute("INSERT INTO signed_changes (device, verb, signature, taken) VALUES (?, ?, ?, ?)",
                           (device, verb, signature, time.time()))
            except sqlite3.IntegrityError:
                return False
            return True

    def record_account_origin(self, user_id: int, device: str, address: str) -> None:
        with self._write() as db:
            db.execute("INSERT OR REPLACE INTO account_origins (user_id, device, address, created) VALUES (?, ?, ?, ?)",
                       (user_id, device, address, time.time()))

    def accounts_made(self, device: str, address: str, device_since: float,
                      address_since: float) -> Tuple[int, int]:
        by_device = self._one("SELECT COUNT(*) AS n FROM account_origins WHERE device = ? AND created > ?",
                              (device, device_since))
        by_address = self._one("SELECT COUNT(*) AS n FROM account_origins WHERE address = ? AND created > ?",
                               (address, address_since))
        return by_device["n"], by_address["n"]

"""The records both stores hand to the handlers, made from rows of the same
columns (sqlite3.Row or asyncpg's Record)."""
import json
import random
from typing import Any, Iterable, List, Optional, Protocol, Tuple

from . import players


class Row(Protocol):
    """A row of either database: sqlite3.Row or asyncpg's Record."""

    def keys(self) -> Iterable[str]: ...

    def __getitem__(self, column: str) -> Any: ...


# (sql, parameters) of a query with "?" parameters.
Query = Tuple[str, List[Any]]

SONG_COLUMNS = ("id", "name", "artist", "creator_handle", "genre", "genre_name", "difficulty", "published",
                "publish_date")
# What a list shows of a song (not its text).
SONG_LIST_COLUMNS = ("id, name, artist, genre, genre_name, creator, creator_handle, location, difficulty, downloads,"
                     " published, publish_date, rating_sum, ratings")


def song_record(row: Row) -> dict:
    rank = row["rating_sum"] / row["ratings"] if row["ratings"] else 0.0
    record = {"objID": row["id"], "name": row["name"], "artist": row["artist"], "genre": row["genre"],
              "genreName": row["genre_name"], "creator": row["creator"],
              "creatorHandle": row["creator_handle"], "location": row["location"], "rank": float(rank),
              "difficulty": row["difficulty"], "downloads": row["downloads"], "published": row["published"]}
    if row["publish_date"] is not None:
        record["publishDate"] = row["publish_date"]
    return record


def player_record(row: Row) -> dict:
    return {"objID": row["id"], "name": row["handle"], "countryCode": row["country"],
            "performerLevelDescription": players.performer_level(row["performances"]),
            "performances": row["performances"],
            "judgeLevelDescription": players.judge_level(row["performances_judged"]),
            "performancesJudged": row["performances_judged"],
            "alignmentValue": players.alignment(row["score_sum"], row["scores_given"])}


# Judges score from 1 to 10; the lists rate on the client's scale of five
# stars (a rating's whole part is the number of stars shown).
MAX_SCORE = 10
MAX_STARS = 5


def stars(score: float) -> float:
    return float(score) * MAX_STARS / MAX_SCORE


def performance_record(row: Row) -> dict:
    return {"objID": row["id"], "name": row["song_name"], "timestamp": int(row["created"]),
            "song": row["song_id"], "performerName": row["handle"], "performer": row["user_id"] or 0,
            "rating": stars(row["score_sum"] / row["scores"]) if row["scores"] else 0.0,
            "numberOfJudgingSessions": row["judging_sessions"],
            "defaultJudgingSession": row["default_session"]}


def performance_with_snippet(row: Optional[Row]) -> Optional[dict]:
    """A performance record with its snippet and device, or None without a row."""
    if row is None:
        return None
    record = performance_record(row)
    record["snippet"] = bytes(row["snippet"])
    record["device"] = row["device"]
    return record


def judged_session(row: Row, judges: Iterable[Row]) -> dict:
    """One stored session with its judges (rows of judging_judges by slot)."""
    session = dict(row)
    session["judges"] = []
    for row_of_judge in judges:
        judge = dict(row_of_judge)
        judge["events"] = json.loads(judge["events"])
        session["judges"].append(judge)
    return session


def judged_session_entry(row: Row, judges: Iterable[Row]) -> dict:
    """A judged session as the session lists show it; `judges` are
    (slot, user_id, name) rows."""
    record = {"objID": row["id"], "name": row["song_name"], "song": row["song_id"],
              "songName": row["song_name"], "timestamp": int(row["created"]), "rating": stars(row["rating"])}
    for judge in judges:
        record["judge%dName" % (judge["slot"] + 1)] = judge["name"]
        record["judge%d" % (judge["slot"] + 1)] = judge["user_id"] or 0
    return record


# The list queries both stores run ("?" parameters) -------------------------
def songs_query(order: str, limit: int, query: Optional[str] = None, creator: Optional[int] = None,
                like: str = "LIKE") -> Query:
    """(sql, parameters) of a song list; `like` is the database's
    case-insensitive LIKE."""
    where = ["published = 1"]
    params: List[Any] = []
    if query is not None:
        pattern = "%" + query.replace("\\", "\\\\").replace("%", "\\%").replace("_", "\\_") + "%"
        where.append("(name %s ? ESCAPE '\\' OR artist %s ? ESCAPE '\\')" % (like, like))
        params += [pattern, pattern]
    if creator is not None:
        where.append("creator = ?")
        params.append(creator)
    ordering = {"rank": "CASE WHEN ratings > 0 THEN rating_sum / ratings ELSE 0 END DESC, downloads DESC, id",
                "new": "COALESCE(publish_date, '') DESC, id DESC"}[order]
    return ("SELECT " + SONG_LIST_COLUMNS + " FROM songs WHERE " + " AND ".join(where)
            + " ORDER BY " + ordering + " LIMIT ?", params + [limit])


PERFORMANCE_SELECT = (
    "SELECT performances.*, COALESCE(songs.name, '') AS song_name, COALESCE(users.handle, '') AS handle"
    " FROM performances LEFT JOIN songs ON songs.id = performances.song_id"
    " LEFT JOIN users ON users.id = performances.user_id")


def performances_query(order: str, limit: int, performer: Optional[int] = None,
                       columns: str = "performances.*") -> Query:
    """(sql, parameters) of a performance list: order "new", "rated" (best
    first, judged only), "debacles" (worst first, judged only)."""
    where, params = [], []
    if performer is not None:
        where.append("performances.user_id = ?")
        params.append(performer)
    if order in ("rated", "debacles"):
        where.append("performances.scores > 0")
    rating = "CAST(performances.score_sum AS DOUBLE PRECISION) / performances.scores"
    ordering = {"new": "performances.id DESC", "rated": rating + " DESC, performances.id DESC",
                "debacles": rating + " ASC, performances.id DESC"}[order]
    sql = PERFORMANCE_SELECT.replace("performances.*", columns) + (" WHERE " + " AND ".join(where) if where else "")
    return sql + " ORDER BY " + ordering + " LIMIT ?", params + [limit]


def judged_sessions_query(limit: int, performance: Optional[int] = None, judge: Optional[int] = None,
                          performer: Optional[int] = None, since: Optional[float] = None) -> Query:
    """(sql, parameters) of a list of judged sessions, newest first."""
    where, params = [], []
    for value, condition in ((performance, "s.performance_id = ?"),
                             (judge, "s.id IN (SELECT session_id FROM judging_judges WHERE user_id = ?)"),
                             (performer, "s.performer_user = ?"), (since, "s.created > ?")):
        if value is not None:
            where.append(condition)
            params.append(value)
    sql = "SELECT s.* FROM judging_sessions AS s" + (" WHERE " + " AND ".join(where) if where else "")
    return sql + " ORDER BY s.id DESC LIMIT ?", params + [limit]


# A judged session picked at random without reading them all: the bounds of
# the ids (one index look-up each), then the first session at or after a
# random id between them (sessions are never removed, so ids are dense).
SESSION_ID_BOUNDS = ("SELECT (SELECT MIN(id) FROM judging_sessions) AS low,"
                     " (SELECT MAX(id) FROM judging_sessions) AS high")
SESSION_AT_OR_AFTER = "SELECT * FROM judging_sessions WHERE id >= ? ORDER BY id LIMIT 1"

# Whether a device stored a snippet or a statistics record before a time:
# (device, time, device, time).
STORED_BEFORE = ("SELECT EXISTS (SELECT 1 FROM performances WHERE device = ? AND created < ?)"
                 " OR EXISTS (SELECT 1 FROM session_stats WHERE device = ? AND received < ?) AS stored")


def random_id(bounds: Optional[Row]) -> Optional[int]:
    """An id between the bounds a SESSION_ID_BOUNDS row gives; None when
    there are no sessions."""
    if bounds is None or bounds["low"] is None:
        return None
    return random.randint(bounds["low"], bounds["high"])

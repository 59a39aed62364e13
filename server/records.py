"""The records both stores hand to the handlers, made from rows of the same
columns (sqlite3.Row or asyncpg's Record)."""
import json

from . import players

SONG_COLUMNS = ("id", "name", "artist", "genre", "genre_name", "difficulty", "published", "publish_date")
# What a list shows of a song (not its text).
SONG_LIST_COLUMNS = ("id, name, artist, genre, genre_name, creator, creator_handle, location, difficulty, downloads,"
                     " published, publish_date, rating_sum, ratings")


def song_record(row) -> dict:
    rank = row["rating_sum"] / row["ratings"] if row["ratings"] else 0.0
    record = {"objID": row["id"], "name": row["name"], "artist": row["artist"], "genre": row["genre"],
              "genreName": row["genre_name"], "creator": row["creator"],
              "creatorHandle": row["creator_handle"], "location": row["location"], "rank": float(rank),
              "difficulty": row["difficulty"], "downloads": row["downloads"], "published": row["published"]}
    if row["publish_date"] is not None:
        record["publishDate"] = row["publish_date"]
    return record


def player_record(row) -> dict:
    return {"objID": row["id"], "name": row["handle"], "countryCode": row["country"],
            "performerLevelDescription": players.performer_level(row["performances"]),
            "performances": row["performances"],
            "judgeLevelDescription": players.judge_level(row["performances_judged"]),
            "performancesJudged": row["performances_judged"],
            "alignmentValue": players.alignment(row["score_sum"], row["scores_given"])}


def performance_record(row) -> dict:
    return {"objID": row["id"], "name": row["song_name"], "timestamp": int(row["created"]),
            "song": row["song_id"], "performerName": row["handle"], "performer": row["user_id"] or 0,
            "rating": float(row["score_sum"] / row["scores"]) if row["scores"] else 0.0,
            "numberOfJudgingSessions": row["judging_sessions"],
            "defaultJudgingSession": row["default_session"]}


def judged_session(row, judges) -> dict:
    """One stored session with its judges (rows of judging_judges by slot)."""
    session = dict(row)
    session["judges"] = []
    for judge in judges:
        judge = dict(judge)
        judge["events"] = json.loads(judge["events"])
        session["judges"].append(judge)
    return session


def judged_session_entry(row, judges) -> dict:
    """A judged session as the session lists show it; `judges` are
    (slot, user_id, name) rows."""
    record = {"objID": row["id"], "name": row["song_name"], "song": row["song_id"],
              "songName": row["song_name"], "timestamp": int(row["created"]), "rating": float(row["rating"])}
    for judge in judges:
        record["judge%dName" % (judge["slot"] + 1)] = judge["name"]
        record["judge%d" % (judge["slot"] + 1)] = judge["user_id"] or 0
    return record

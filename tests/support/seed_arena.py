"""Seeds a game server's data folder, before the server starts, with an
Arena worth browsing: players who perform and judge, their performances
and the judging sessions of those performances, written through the
server's own store so that every count and rating is the server's.
Every row is stamped with one fixed moment, so that the dates the screens
show stay the same from run to run. Aurora has a password (PASSWORD), so
that a player can sign in as her on another device, and the achievements
her performances and judging earned.

With "judged-now", beside the running server, each of Aurora's two
performances is judged once more at the present moment (RECENT_JUDGINGS):
news for a device that started after the seeded moment.

Usage: seed_arena.py DATA_FOLDER SERVER_PARENT_FOLDER [judged-now]"""
import os
import sqlite3
import sys
import time

SEEDED_AT = 1793613600.0  # 2 November 2026, 10:00 UTC
PASSWORD = "petals4ever"
PLAYERS = [("Aurora", "FI"), ("Bruno", "BR"), ("Chiara", "IT"), ("Dmitri", "RU"), ("Emeka", "NG"), ("Fumiko", "JP")]
SONGS = [(1, "Morning Reed"), (2, "Slide & Glide")]
# Each performer's performances, and the three judges who scored each.
PERFORMANCES = [("Aurora", 0, ("Bruno", "Chiara", "Dmitri"), (9, 8, 10)),
                ("Bruno", 1, ("Aurora", "Emeka", "Fumiko"), (3, 4, 2)),
                ("Chiara", 0, ("Dmitri", "Emeka", "Aurora"), (7, 6, 8)),
                ("Dmitri", 1, ("Fumiko", "Bruno", "Chiara"), (5, 5, 6)),
                ("Aurora", 1, ("Emeka", "Dmitri", "Bruno"), (8, 7, 7))]
# Aurora's performances (by song) judged again, in this order.
RECENT_JUDGINGS = [(0, ("Emeka", "Fumiko", "Chiara"), (10, 9, 10)),
                   (1, ("Fumiko", "Chiara", "Emeka"), (6, 6, 7))]


def record_judging(store, ids, short_id, performance, performer, place, song, judges, scores, created):
    countries = dict(PLAYERS)
    seated = [{"user_id": ids[judge], "handle": judge, "country": countries[judge], "level": "Rookie",
               "alignment": 40 + 10 * slot, "lat": 0.0, "lon": 0.0, "score": score, "comment": "Bravo",
               "events": []} for slot, (judge, score) in enumerate(zip(judges, scores))]
    store.record_judging({"short_id": short_id, "performance_id": performance, "song_id": SONGS[song][0],
                          "song_name": SONGS[song][1], "created": created, "judges": seated,
                          "performer": {"user_id": ids[performer], "handle": performer,
                                        "country": countries[performer], "level": "Novice",
                                        "lat": place[0], "lon": place[1]}})


def seed(store, hash_password):
    # The songs stand in for the catalogue the server brings when it starts
    # (a performance is only of a song that exists); they go again at the end.
    store.seed_songs([{"id": song_id, "name": name, "artist": "", "creator_handle": "", "genre": 0, "genre_name": "",
                       "difficulty": "", "published": 0, "publish_date": None, "text": ""} for song_id, name in SONGS])
    ids = {}
    for number, (handle, country) in enumerate(PLAYERS):
        password = hash_password(PASSWORD) if handle == "Aurora" else ""
        ids[handle] = store.create_account(handle, country, password, "SEED%d" % number)
    for number, (performer, song, judges, scores) in enumerate(PERFORMANCES):
        device = "SEED%d" % [p[0] for p in PLAYERS].index(performer)
        snippet = bytes([number]) * 16 + (1).to_bytes(4, "little") + b"\x01\x00" + bytes(70)
        performance = store.add_performance(device, SONGS[song][0], 40.0 + number, 10.0 + number, snippet,
                                            "seed%d" % number)
        record_judging(store, ids, "SEED%d" % number, performance, performer, (40.0 + number, 10.0 + number), song,
                       judges, scores, SEEDED_AT - 600 + number)
    # What Aurora earned by the above (achievement ids, one more than their
    # badge's place): getting started, her first performance, her first
    # judging, and a performance averaging 8 or more.
    store.complete_achievements("u%d" % ids["Aurora"], [1, 2, 4, 8])


def judge_again(store):
    ids = {handle: store.account_by_handle(handle, "SEED%d" % number)["id"]
           for number, (handle, _) in enumerate(PLAYERS)}
    performances = {record["song"]: record["objID"] for record in store.performances("new", 50, ids["Aurora"])}
    for number, (song, judges, scores) in enumerate(RECENT_JUDGINGS):
        record_judging(store, ids, "RECENT%d" % number, performances[SONGS[song][0]], "Aurora", (40.0, 10.0), song,
                       judges, scores, time.time())


def main():
    data, server_parent = sys.argv[1], sys.argv[2]
    judged_now = sys.argv[3:] == ["judged-now"]
    sys.path.insert(0, server_parent)
    if not judged_now:
        time.time = lambda: SEEDED_AT  # the store stamps its rows with time.time()
    from server.account_routes import hash_password
    from server.sqlite_store import DATABASE_NAME, SqliteStore

    store = SqliteStore(data)
    if judged_now:
        judge_again(store)
    else:
        seed(store, hash_password)
    store.close()
    if not judged_now:  # the stand-in songs: the server's own catalogue comes when it starts
        db = sqlite3.connect(os.path.join(data, DATABASE_NAME))
        with db:
            db.execute("DELETE FROM songs")
        db.close()


if __name__ == "__main__":
    main()

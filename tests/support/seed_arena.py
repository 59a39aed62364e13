"""Seeds a game server's data folder, before the server starts, with an
Arena worth browsing: players who perform and judge, their performances
and the judging sessions of those performances, written through the
server's own store so that every count and rating is the server's.
Every row is stamped with one fixed moment, so that the dates the screens
show stay the same from run to run. Aurora has a password (PASSWORD), so
that a player can sign in as her on another device, and the achievements
her performances and judging earned.

Usage: seed_arena.py DATA_FOLDER SERVER_PARENT_FOLDER"""
import sys
import time

SEEDED_AT = 1793613600.0  # 2 November 2026, 10:00 UTC
PASSWORD = "petals4ever"


def main():
    data, server_parent = sys.argv[1], sys.argv[2]
    sys.path.insert(0, server_parent)
    time.time = lambda: SEEDED_AT  # the store stamps its rows with time.time()
    from server.account_routes import hash_password
    from server.sqlite_store import SqliteStore

    store = SqliteStore(data)
    players = [("Aurora", "FI"), ("Bruno", "BR"), ("Chiara", "IT"), ("Dmitri", "RU"), ("Emeka", "NG"),
               ("Fumiko", "JP")]
    ids = {}
    for number, (handle, country) in enumerate(players):
        password = hash_password(PASSWORD) if handle == "Aurora" else ""
        ids[handle] = store.create_account(handle, country, password, "SEED%d" % number)
    songs = [(1, "Morning Reed"), (2, "Slide & Glide")]
    # Each performer's performances, and the three judges who scored each.
    performances = [("Aurora", 0, ("Bruno", "Chiara", "Dmitri"), (9, 8, 10)),
                    ("Bruno", 1, ("Aurora", "Emeka", "Fumiko"), (3, 4, 2)),
                    ("Chiara", 0, ("Dmitri", "Emeka", "Aurora"), (7, 6, 8)),
                    ("Dmitri", 1, ("Fumiko", "Bruno", "Chiara"), (5, 5, 6)),
                    ("Aurora", 1, ("Emeka", "Dmitri", "Bruno"), (8, 7, 7))]
    for number, (performer, song, judges, scores) in enumerate(performances):
        device = "SEED%d" % [p[0] for p in players].index(performer)
        snippet = bytes([number]) * 16 + (1).to_bytes(4, "little") + b"\x01\x00" + bytes(70)
        performance = store.add_performance(device, ids[performer], songs[song][0], 40.0 + number, 10.0 + number,
                                            snippet, "seed%d" % number)
        seated = [{"user_id": ids[judge], "handle": judge, "country": dict(players)[judge], "level": "Rookie",
                   "alignment": 40 + 10 * slot, "lat": 0.0, "lon": 0.0, "score": score, "comment": "Bravo",
                   "events": []} for slot, (judge, score) in enumerate(zip(judges, scores))]
        store.record_judging({"short_id": "SEED%d" % number, "performance_id": performance,
                              "song_id": songs[song][0], "song_name": songs[song][1],
                              "created": SEEDED_AT - 600 + number,
                              "judges": seated,
                              "performer": {"user_id": ids[performer], "handle": performer,
                                            "country": dict(players)[performer], "level": "Novice",
                                            "lat": 40.0 + number, "lon": 10.0 + number}})
    # What Aurora earned by the above (achievement ids, one more than their
    # badge's place): getting started, her first performance, her first
    # judging, and a performance averaging 8 or more.
    store.complete_achievements("u%d" % ids["Aurora"], [1, 2, 4, 8])
    store.close()


if __name__ == "__main__":
    main()

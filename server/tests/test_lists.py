"""The lists everyone sees and the song downloads under load: a list never
reads snippet bytes and is rebuilt once however many wait for it, and
counting a download never makes the download wait for the disk or fail
with it."""
import asyncio
import os
import plistlib
import sqlite3
import sys
import tempfile
import threading
import time
import unittest
from typing import Any, Dict, List, Optional, cast
from unittest import mock

from support import ServerTest, make_store_older, snippet, wait_until

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
from server import downloads  # noqa: E402
from server.shared_lists import SharedLists  # noqa: E402
from server.sqlite_store import SqliteStore  # noqa: E402


SONG = {"id": 1, "name": "Morning Reed", "artist": "", "creator_handle": "", "genre": 0, "genre_name": "",
        "difficulty": "easy", "published": 1, "publish_date": None, "text": "{}"}


class SnippetsApart(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="server-lists-")
        self.store = SqliteStore(self.folder.name)
        self.store.seed_songs([SONG])

    def tearDown(self):
        self.store.close()
        self.folder.cleanup()

    def judged(self, number, scores):
        performance = self.store.add_performance("DEV%d" % number, 1, 0.0, 0.0, snippet(number, 2000),
                                                 "sig%d" % number)
        judges = [{"user_id": None, "handle": "j", "country": "US", "level": "Rookie", "alignment": 50,
                   "lat": 0.0, "lon": 0.0, "score": score, "comment": "", "events": []} for score in scores]
        self.store.record_judging({"short_id": "S%d" % number, "performance_id": performance, "song_id": 1,
                                   "song_name": "s", "created": time.time(), "judges": judges,
                                   "performer": {"user_id": None, "handle": "p", "country": "US", "level": "Novice",
                                                 "lat": 0.0, "lon": 0.0}})
        return performance

    def test_lists_never_read_snippet_bytes(self):
        ids = [self.judged(number, [number, 5, 5]) for number in range(1, 8)]
        read = []

        def note(action, table, column, *_):
            if action == sqlite3.SQLITE_READ:
                read.append((table, column))
            return sqlite3.SQLITE_OK

        self.store._reader().set_authorizer(note)
        for order in ("rated", "debacles", "new"):
            listed = self.store.performances(order, 50)
            self.assertEqual(len(listed), len(ids), order)
        self.assertEqual([p["objID"] for p in self.store.performances("rated", 3)], ids[::-1][:3])
        self.assertTrue(read)
        self.assertFalse([entry for entry in read if entry[0] == "snippets" or entry[1] == "snippet"], read)
        # The performance itself still comes whole.
        self.store._reader().set_authorizer(None)
        self.assertEqual((self.store.performance(ids[0]) or {}).get("snippet"), snippet(1, 2000))

    def make_older(self):
        self.store.close()
        make_store_older(self.folder.name)

    def folder_size(self):
        size = 0
        for name in os.listdir(self.folder.name):
            try:
                size += os.stat(os.path.join(self.folder.name, name)).st_size
            except FileNotFoundError:  # the log or its index, gone meanwhile
                pass
        return size

    def test_a_store_of_the_older_layout_moves_its_snippets_apart(self):
        kept = self.judged(1, [7])
        self.store.create_account("keeper", "SE", "", "KEEPER")
        self.make_older()
        self.store = SqliteStore(self.folder.name)
        self.assertEqual((self.store.performance(kept) or {}).get("snippet"), snippet(1, 2000))
        # The devices signed in then are known to their accounts.
        self.assertEqual([(self.store.account_by_handle("keeper", device) or {}).get("device_known")
                          for device in ("KEEPER", "STRANGER")], [True, False])
        rows = self.store._all("SELECT length(snippet) AS n FROM performances")
        self.assertEqual([row["n"] for row in rows], [0])

    def test_moving_the_snippets_apart_takes_little_more_disk_than_the_store(self):
        snippets = [bytes([number]) * (1 << 20) for number in range(48)]
        self.store.run_batch([(self.store.add_performance, ("DEV%d" % number, 1, 0.0, 0.0, data,
                                                            "sig%d" % number)) for number, data in enumerate(snippets)])
        self.make_older()
        before = self.folder_size()
        highest = [before]
        moving = threading.Event()

        def watch():
            while not moving.is_set():
                highest[0] = max(highest[0], self.folder_size())

        watcher = threading.Thread(target=watch)
        watcher.start()
        try:
            self.store = SqliteStore(self.folder.name)
        finally:
            moving.set()
            watcher.join()
        self.assertEqual([(self.store.performance(number + 1) or {}).get("snippet") for number in range(48)], snippets)
        self.store.close()
        after = self.folder_size()
        self.store = SqliteStore(self.folder.name)
        self.assertLess(highest[0], 1.4 * before, "at its highest %d bytes, from %d" % (highest[0], before))
        self.assertLess(after, 1.25 * before, "kept %d bytes, from %d" % (after, before))


class OneRebuild(unittest.TestCase):
    def test_waiting_requests_share_one_build(self):
        now = [0.0]
        lists = SharedLists(5.0, clock=lambda: now[0])
        builds = []

        async def build():
            builds.append(now[0])
            await asyncio.sleep(0.01)
            if len(builds) == 3:
                raise OSError("disk gone")
            return b"list %d" % len(builds)

        async def requests():
            first = await asyncio.gather(*(lists.get("rated", build) for _ in range(40)))
            again = await lists.get("rated", build)
            now[0] += 6.0  # expired: one rebuild for all who ask meanwhile
            second = await asyncio.gather(*(lists.get("rated", build) for _ in range(40)))
            now[0] += 6.0  # a failed build fails its waiters; the next request tries again
            failed = await asyncio.gather(*(lists.get("rated", build) for _ in range(5)), return_exceptions=True)
            return first, again, second, failed, await lists.get("rated", build)

        first, again, second, failed, after = asyncio.run(requests())
        self.assertEqual((set(first), again, set(second)), ({b"list 1"}, b"list 1", {b"list 2"}))
        self.assertTrue(all(isinstance(error, OSError) for error in failed))
        self.assertEqual((after, builds), (b"list 4", [0.0, 6.0, 12.0, 12.0]))


class DownloadsBesideALockedFile(ServerTest):
    # Holds the SQLite file's write lock from outside.
    sqlite_only = True

    def test_a_download_neither_waits_nor_fails_while_the_database_cannot_be_written(self):
        client = self.client("DEV1")
        # Another writer holds the database, as a full or stalled disk would.
        blocker = sqlite3.connect(os.path.join(self.folder.name, "server.sqlite3"), isolation_level=None)
        blocker.execute("BEGIN IMMEDIATE")
        try:
            for _ in range(3):
                reply = client.plain("getsongbyid", "songid=1")
                self.assertEqual(reply.status, 200)
                self.assertTrue(reply.text.startswith("{"))
            self.assertEqual(objects(client.plain("newsongs"))[1]["objID"], 1)
        finally:
            blocker.execute("ROLLBACK")
            blocker.close()
        # The counts arrive once the database takes writes again.
        wait_until(lambda: self.server.rows("SELECT downloads FROM songs WHERE id = 1") == [(3,)])


class Downloads(ServerTest):
    def test_counts_are_kept_over_a_clean_stop(self):
        client = self.client("DEV1")
        for _ in range(2):
            self.assertEqual(client.plain("getsongbyid", "songid=2").status, 200)
        self.assertEqual(self.server.stop(), 0)
        self.assertEqual(self.server.rows("SELECT downloads FROM songs WHERE id = 2"), [(2,)])
        self.server.start()


class DownloadsAtAStop(unittest.TestCase):
    def test_a_stop_in_the_pause_after_a_failed_write_tries_once_more_at_once(self):
        written: List[Optional[Dict[int, int]]] = []

        class Store:
            async def count_downloads(self, counts):
                if not written:
                    written.append(None)
                    raise OSError("disk full")
                written.append(counts)

        class Server:
            store = Store()

            async def call(self, method, *args):
                return await method(*args)

        async def count_fail_and_stop():
            counter = downloads.DownloadCounter(cast(Any, Server()))  # a server that only runs store calls
            counter.add(7)
            counter.add(7)
            while not written:  # the first write has failed; its counts wait an hour for the next
                await asyncio.sleep(0.01)
            await asyncio.wait_for(counter.flush(), 30)

        with mock.patch.object(downloads, "GATHER_SECONDS", 0.0), \
                mock.patch.object(downloads, "RETRY_SECONDS", 3600.0), self.assertLogs("server", "WARNING"):
            asyncio.run(count_fail_and_stop())
        self.assertEqual(written, [None, {7: 2}])


def objects(reply):
    return plistlib.loads(reply.body)["objects"]


if __name__ == "__main__":
    unittest.main()

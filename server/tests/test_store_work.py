"""What a request costs the store however much it holds: observing a
judged session picked at random reads a few rows, not every stored session
(counted as SQLite's virtual-machine steps, or as the rows PostgreSQL
read), and still picks any of them."""
import asyncio
import os
import sys
import tempfile
import unittest
from typing import Any

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
from server.open_store import run  # noqa: E402
from server.sqlite_store import SqliteStore  # noqa: E402

ADD_SESSIONS = (
    "INSERT INTO judging_sessions (short_id, performance_id, song_id, song_name, performer_user, performer_name,"
    " performer_country, performer_level, performer_lat, performer_lon, created, rating)"
    " VALUES (?, 1, 1, 'Morning Reed', NULL, 'piper', 'SE', 'Novice', 0, 0, 0, 5)")
ROWS_READ = ("SELECT seq_tup_read + COALESCE(idx_tup_fetch, 0) FROM pg_stat_user_tables"
             " WHERE relname = 'judging_sessions'")


class RandomObservation(unittest.IsolatedAsyncioTestCase):
    def database(self):
        """The store's database address: none, SQLite in the data folder."""
        return None

    async def asyncSetUp(self):
        # SQLite answers on the loop's own thread here: no slow-callback warnings.
        asyncio.get_running_loop().slow_callback_duration = 60.0
        self.folder = tempfile.TemporaryDirectory(prefix="store-work-")
        address = self.database()
        self.store: Any  # SqliteStore or PostgresStore, each read its own way below
        if address is None:
            self.store = SqliteStore(self.folder.name)
        else:
            from server.postgres_store import PostgresStore
            # One connection: the statistics it sends are the ones read back.
            self.store = await PostgresStore.open(address, pool_size=1)
        self.added = 0

    async def asyncTearDown(self):
        await run(self.store.close)
        self.folder.cleanup()

    async def add_sessions(self, count):
        ids = [("S%d" % (self.added + number),) for number in range(count)]
        self.added += count
        if isinstance(self.store, SqliteStore):
            self.store.run_batch([(self.store._db.executemany, (ADD_SESSIONS, ids))])
        else:
            from server.postgres_store import numbered
            await self.store.pool.executemany(numbered(ADD_SESSIONS), ids)

    async def cost_of_a_random_pick(self):
        if isinstance(self.store, SqliteStore):
            steps = [0]

            def step():
                steps[0] += 1
                return 0

            self.store._reader().set_progress_handler(step, 1)
            self.assertIsNotNone(self.store.judging_session())
            self.store._reader().set_progress_handler(None, 1)
            return steps[0]

        async def rows_read():
            await self.store.pool.execute("SELECT pg_stat_force_next_flush()")
            await self.store.pool.execute("SELECT pg_stat_clear_snapshot()")
            return await self.store.pool.fetchval(ROWS_READ) or 0

        before = await rows_read()
        self.assertIsNotNone(await self.store.judging_session())
        return await rows_read() - before

    async def test_a_random_session_is_any_of_them_and_costs_as_much_among_many_as_among_few(self):
        await self.add_sessions(5)
        seen = set()
        for _ in range(200):
            seen.add((await run(self.store.judging_session))["short_id"])
        self.assertEqual(seen, {"S0", "S1", "S2", "S3", "S4"})
        few = await self.cost_of_a_random_pick()
        await self.add_sessions(5000)
        many = await self.cost_of_a_random_pick()
        self.assertLessEqual(many, 2 * few + 20, "among 5 sessions: %d, among 5005: %d" % (few, many))


if __name__ == "__main__":
    unittest.main()

"""The server on PostgreSQL: every test that keeps its data in the server's
store (a class with a `database()` hook, the SQLite-only ones aside) again,
each on a fresh database of one throwaway cluster (postgres_cluster.py), and an
Arena session played across two server processes sharing one database,
finished on one of them after the other is killed. Where PostgreSQL cannot
start, this module is skipped and says why (a failure on a machine the
set-up has prepared)."""
import asyncio
import base64
import concurrent.futures
import itertools
import os
import subprocess
import sys
import tempfile
import time
import unittest

import postgres_cluster
import test_accounts
import test_app_verbs
import test_cheating
import test_durability
import test_judging
import test_lists
import test_quotas
import test_refusals
import test_rows
import test_store_work
from support import PROJECT, Client, ServerProcess, snippet, wait_until

sys.path.insert(0, PROJECT)
from server.postgres_store import PostgresStore  # noqa: E402

WHERE = "37.000000:-122.000000"


def setUpModule():
    try:
        postgres_cluster.cluster()
    except postgres_cluster.Unavailable as error:
        # On a machine the set-up has prepared (scripts/test.sh says so) the
        # set-up installed PostgreSQL: not starting is a failure there.
        if os.environ.get("RURU_TEST_SET_UP", "0") not in ("", "0"):
            raise RuntimeError("the set-up installs PostgreSQL, yet it cannot start: %s" % error) from error
        raise unittest.SkipTest("PostgreSQL cannot start here, so the server is not tested on it: %s" % error)


class OnPostgres:
    def database(self):
        return postgres_cluster.cluster().new_database()


def _again_on_postgres(module):
    """The module's cases that reach the store through `database()`; those
    about the SQLite file itself say `sqlite_only`. Connections, TLS and the
    data folder's operation (test_connections, test_operations) do not depend
    on the store and run once."""
    for name, case in vars(module).items():
        if (isinstance(case, type) and issubclass(case, unittest.TestCase) and case.__module__ == module.__name__
                and hasattr(case, "database") and not getattr(case, "sqlite_only", False)):
            globals()[name + "OnPostgres"] = type(name + "OnPostgres", (OnPostgres, case), {"__module__": __name__})


for _module in (test_accounts, test_app_verbs, test_cheating, test_durability, test_judging, test_lists, test_quotas,
                test_refusals, test_rows, test_store_work):
    _again_on_postgres(_module)


class ArenaAcrossProcesses(unittest.TestCase):
    """Two server processes on one database, each with its own data folder,
    as two hosts behind one address have."""

    def setUp(self):
        self.address = postgres_cluster.cluster().new_database()
        self.folders = [tempfile.TemporaryDirectory(prefix="server-test-") for _ in range(2)]
        self.servers = [ServerProcess(folder.name, database=self.address).start() for folder in self.folders]

    def tearDown(self):
        for server in self.servers:
            server.stop()
        for folder in self.folders:
            folder.cleanup()

    def test_a_session_meets_across_processes_and_outlives_one_of_them(self):
        first, second = self.servers
        performer = Client(first, "PERF")
        self.assertEqual(performer.create_account("piper", "SE").text, "ok")
        performance = int(performer.upload(snippet(1), track=2).text)
        judges = [Client(server, "J%d" % number) for number, server in enumerate((second, second, first))]
        for number, judge in enumerate(judges):
            self.assertEqual(judge.create_account("judge%d" % number, "FR").text, "ok")
        self.assertEqual(performer.judge("performer_start", performance, 2, WHERE).status, 404)
        # A player idle on the other process hears that judges are needed.
        self.assertEqual(Client(second, "IDLE").judge("app_notify", "").text, "1\t3\n")
        self.assertEqual(judges[0].judge("judge_start", WHERE).text, "\n1")
        self.assertEqual(judges[1].judge("judge_start", WHERE).text, "\n2")
        session = judges[2].judge("judge_start", WHERE)
        self.assertEqual(session.status, 200)
        session = session.text
        self.assertEqual(performer.judge("performer_start", performance, 2, WHERE).text, session)
        for judge in judges[:2]:
            self.assertEqual(judge.judge("judge_start", WHERE).text, session)
        for client in [performer] + judges:
            self.assertEqual(client.judge("session_init", session).text.split("\n")[0].split("\t")[0], "piper")
            self.assertEqual(client.judge("session_readycheck", session).status, 200)
        # Live reactions sent to one process are seen through the other.
        judges[2].judge("session_update", session, "1.000000", 7, "from the first")
        self.assertEqual(judges[0].judge("session_update", session, "2.000000", 3, "").text,
                         "judge0\t3\t\njudge1\t100\t\njudge2\t7\tfrom the first\n")
        self.assertEqual(judges[2].judge("session_finalize", session, 9, "fine").status, 404)

        # The first process dies; its players go on through the second.
        first.kill()
        performer, judges[2] = Client(second, "PERF"), Client(second, "J2")
        self.assertEqual(performer.judge("session_update", session, "3.000000", 0, "").text,
                         "judge0\t3\t\njudge1\t100\t\njudge2\t7\tfrom the first\n")
        self.assertEqual(judges[0].judge("session_finalize", session, 8, "").status, 404)
        final = judges[1].judge("session_finalize", session, 10, "top")
        self.assertEqual(final.text, "judge0\t8\t\njudge1\t10\ttop\njudge2\t9\tfine\n")
        self.assertEqual(performer.judge("session_finalize", session, 0, "").text, final.text)
        for client in [performer] + judges:
            self.assertEqual(client.judge("session_close", session, 0).text, "ok")
        self.assertEqual(second.rows("SELECT rating FROM judging_sessions"), [(9.0,)])
        self.assertEqual(second.count("arena_waiting"), 0)


class DatabaseOutages(unittest.TestCase):
    """A server whose database is stopped, then frozen (a cluster of its own)."""

    def setUp(self):
        self.cluster = postgres_cluster.Cluster()
        self.addCleanup(self.cluster.stop)
        folder = tempfile.TemporaryDirectory(prefix="server-test-")
        self.addCleanup(folder.cleanup)
        self.server = ServerProcess(folder.name, database=self.cluster.new_database()).start()
        self.addCleanup(self.server.stop)
        self.addCleanup(self.cluster.thaw)

    def test_each_outage_is_said_once_and_no_request_waits_on_a_frozen_database(self):
        client = Client(self.server, "DEV1")
        self.assertEqual(client.create_account("keeper").text, "ok")
        seeds = itertools.count(1)
        requests = [  # reads and writes of the application, account and judging servers
            lambda: client.plain("getsongbyid", "songid=1"),
            lambda: client.upload(snippet(next(seeds))),
            lambda: client.signed_tarvo("isdeviceloggedin", {}),
            lambda: client.judge("judge_start", WHERE),
        ]
        outages = [(self.cluster.shut_down, self.cluster.start_again), (self.cluster.freeze, self.cluster.thaw)]
        for begin, end in outages:
            begin()
            # More at once than the server has connections to the database:
            # each is answered (a failure), none waits on the database.
            with concurrent.futures.ThreadPoolExecutor(16) as pool:
                statuses = list(pool.map(lambda n: requests[n % len(requests)]().status, range(16)))
            self.assertEqual(set(statuses), {503}, begin.__name__)
            end()
            wait_until(lambda: all(request().status in (200, 404) for request in requests))
        log = self.server.log()
        self.assertEqual(log.count("the store does not answer"), len(outages), log)
        self.assertEqual(log.count("the store answers again"), len(outages), log)
        # Nor does a clean stop wait on a frozen database. The downloads
        # counted last may still be unwritten: their write meets the frozen
        # database, which is said once more.
        self.cluster.freeze()
        self.assertEqual(self.server.stop(), 0)
        log = self.server.log()
        self.assertNotIn("Traceback", log + self.server.errors)
        self.assertIn(log.count("the store does not answer"), (len(outages), len(outages) + 1), log)
        self.assertEqual(log.count("the store answers again"), len(outages), log)

    def test_requests_are_answered_as_soon_as_a_frozen_database_thaws(self):
        # Many players asking throughout: while the database is frozen each
        # asks in turn and fails, and every request after it thaws is
        # answered, none held up by what the freeze left behind.
        client = Client(self.server, "DEV1")
        self.assertEqual(client.create_account("keeper").text, "ok")
        seeds = itertools.count(1)
        requests = [
            lambda: client.plain("getsongbyid", "songid=1"),
            lambda: client.upload(snippet(next(seeds))),
            lambda: client.signed_tarvo("isdeviceloggedin", {}),
            lambda: client.judge("judge_start", WHERE),
        ]
        asked = []  # (when, status)
        ending: list = []  # set once the players are to stop

        def player(number):
            while not ending:
                started = time.monotonic()
                asked.append((started, requests[number % len(requests)]().status))
                number += 1
                time.sleep(0.05)

        with concurrent.futures.ThreadPoolExecutor(64) as pool:
            players = [pool.submit(player, number) for number in range(64)]
            try:
                self.cluster.freeze()
                time.sleep(40.0)  # how long the freeze lasts: the connections tried meanwhile pile up
                self.cluster.thaw()
                thaw = time.monotonic()
                time.sleep(5.0)  # players keep asking
            finally:
                ending.append(True)
                for done in players:
                    done.result()
        after = [status for started, status in asked if started >= thaw]
        self.assertLessEqual(set(after), {200, 404}, [status for status in after if status not in (200, 404)])
        self.assertGreater(len(after), 64)
        self.assertIn(503, [status for started, status in asked if started < thaw])



class FrozenStore(unittest.IsolatedAsyncioTestCase):
    """The store over a database frozen in the middle of a transaction (a
    cluster of its own): the driver asks a frozen server to cancel the
    interrupted statement, and that request is never answered."""

    def setUp(self):
        self.cluster = postgres_cluster.Cluster()
        self.addCleanup(self.cluster.stop)
        self.addCleanup(self.cluster.thaw)
        self.address = self.cluster.new_database()

    async def frozen_within_a_transaction(self, store):
        """An Arena write of `store` that has begun its transaction and sent
        its second statement to the frozen database."""
        began, frozen, sent = asyncio.Event(), asyncio.Event(), asyncio.Event()

        async def logic(tables):
            await tables.db.execute("SELECT 1")
            began.set()
            await frozen.wait()
            sent.set()  # the statement below goes out before this task waits again
            await tables.db.execute("SELECT 2")

        write = asyncio.ensure_future(store.arena_write(logic))
        await began.wait()
        self.cluster.freeze()
        frozen.set()
        await sent.wait()
        return write

    async def test_an_interrupted_transaction_ends_and_its_connection_is_not_waited_for(self):
        # A statement that runs out of time, and one whose caller goes away
        # (a request given up, the server stopping) with no time limit set.
        for interruption, query_seconds in (("timed out", 2.0), ("cancelled", None)):
            with self.subTest(interruption):
                # One connection: the one dropped is the one the next write needs.
                store = await PostgresStore.open(self.address, pool_size=1, query_seconds=query_seconds)
                write = await self.frozen_within_a_transaction(store)
                if interruption == "cancelled":
                    write.cancel()
                await asyncio.wait({write}, timeout=20)
                self.cluster.thaw()
                self.assertTrue(write.done(), "the transaction waits for the frozen database")
                if interruption == "cancelled":
                    self.assertTrue(write.cancelled())
                else:
                    self.assertIsInstance(write.exception(), PostgresStore.UNAVAILABLE)
                self.assertEqual(await store.arena_write(fetched_one), 1)
                await store.close()

    async def test_closing_does_not_wait_for_a_frozen_database(self):
        # Its idle connection says goodbye to a server that never answers,
        # with no time limit per statement (as the moving tool opens it).
        store = await PostgresStore.open(self.address, query_seconds=None)
        self.cluster.freeze()
        closing = asyncio.ensure_future(store.close())
        await asyncio.wait({closing}, timeout=20)
        self.cluster.thaw()
        self.assertTrue(closing.done(), "closing waits for the frozen database")
        self.assertIsNone(closing.exception())


async def fetched_one(tables):
    return (await tables.db.fetch("SELECT 1 AS one"))[0]["one"]


async def open_and_close(address):
    await (await PostgresStore.open(address)).close()


class MoveToPostgres(unittest.TestCase):
    def move(self, folder, address):
        return subprocess.run([sys.executable, "-m", "server.move_to_postgres", "--data", folder, "--database", address],
                              cwd=PROJECT, env=dict(os.environ, PYTHONPATH=PROJECT), capture_output=True, text=True)

    def test_a_sqlite_data_folder_moves_into_an_empty_database(self):
        with tempfile.TemporaryDirectory(prefix="server-test-") as folder:
            sqlite = ServerProcess(folder).start()
            client = Client(sqlite, "DEV1")
            self.assertEqual(client.create_account("keeper", "SE").text, "ok")
            performance = client.upload(snippet(5)).text
            self.assertEqual(client.signed_app("syncachievements", {"achievements": "3:1\n"}).text, "3:1\n")
            sqlite.stop()

            address = postgres_cluster.cluster().new_database()
            moved = self.move(folder, address)
            self.assertEqual(moved.returncode, 0, moved.stderr)
            self.assertIn("users 1", moved.stdout)
            server = ServerProcess(folder, database=address).start()
            try:
                client = Client(server, "DEV1")
                self.assertEqual(client.signed_tarvo("isdeviceloggedin", {}).text, "keeper")
                self.assertEqual(client.plain("getperformance", "performance=" + performance).text,
                                 base64.b64encode(snippet(5)).decode())
                self.assertEqual(client.signed_app("syncachievements", {"achievements": ""}).text, "3:1\n")
                # New rows take ids after the moved ones.
                self.assertEqual(int(client.upload(snippet(6)).text), int(performance) + 1)
            finally:
                server.stop()
            again = self.move(folder, address)
            self.assertEqual(again.returncode, 1)
            self.assertIn("already holds data", again.stderr)

    def test_rows_that_do_not_arrive_undo_the_move(self):
        with tempfile.TemporaryDirectory(prefix="server-test-") as folder:
            sqlite = ServerProcess(folder).start()
            self.assertEqual(Client(sqlite, "DEV1").signed_app("syncachievements", {"achievements": "1:1\n2:1\n"}).text,
                             "1:1\n2:1\n")
            sqlite.stop()
            address = postgres_cluster.cluster().new_database()
            # The database's schema made beforehand, with a trigger that drops a row on its way in.
            asyncio.run(open_and_close(address))
            postgres_cluster.fetch(address, "CREATE FUNCTION lose() RETURNS trigger LANGUAGE plpgsql AS"
                                            " $$ BEGIN IF NEW.aid = 2 THEN RETURN NULL; END IF; RETURN NEW; END $$")
            postgres_cluster.fetch(address, "CREATE TRIGGER losing BEFORE INSERT ON achievements FOR EACH ROW"
                                            " EXECUTE FUNCTION lose()")
            moved = self.move(folder, address)
            self.assertEqual(moved.returncode, 1)
            self.assertIn("table achievements: 1 of its 2 rows arrived", moved.stderr)
            self.assertEqual(postgres_cluster.fetch(address, "SELECT COUNT(*) FROM songs"), [(0,)])

    def test_a_folder_a_server_runs_on_is_not_moved(self):
        with tempfile.TemporaryDirectory(prefix="server-test-") as folder:
            sqlite = ServerProcess(folder).start()
            try:
                self.assertEqual(Client(sqlite, "DEV1").create_account("writer", "SE").text, "ok")
                address = postgres_cluster.cluster().new_database()
                moved = self.move(folder, address)
                self.assertEqual(moved.returncode, 1)
                self.assertIn("another server (process %d) is running" % sqlite.process.pid, moved.stderr)
                self.assertEqual(postgres_cluster.fetch(address, "SELECT COUNT(*) FROM information_schema.tables"
                                                                 " WHERE table_schema = current_schema()"), [(0,)])
                # Still the server's: it goes on writing.
                self.assertEqual(Client(sqlite, "DEV2").create_account("second", "SE").text, "ok")
            finally:
                sqlite.stop()
            moved = self.move(folder, address)
            self.assertEqual(moved.returncode, 0, moved.stderr)
            self.assertIn("users 2", moved.stdout)


def load_tests(loader, tests, pattern):
    """With RURU_POSTGRES_SHARE=k/n, the k-th of n shares of the classes
    only, so that shares run side by side, each on a cluster of its own."""
    share = os.environ.get("RURU_POSTGRES_SHARE")
    if not share:
        return tests
    number, shares = (int(part) for part in share.split("/"))
    classes = sorted((case for case in globals().values() if isinstance(case, type)
                      and issubclass(case, unittest.TestCase) and case.__module__ == __name__),
                     key=lambda case: case.__name__)
    chosen = unittest.TestSuite()
    for case in classes[number - 1::shares]:
        chosen.addTests(loader.loadTestsFromTestCase(case))
    return chosen


if __name__ == "__main__":
    unittest.main()

"""An attacker with many addresses: forty IPv4 addresses, or the /64s of one
IPv6 /48 (65,536 of them, free from a tunnel broker), calling from those
addresses themselves rather than through a proxy. Guessing one handle's
password from the /64s of one /48, trickling bodies that hold upload places
and connection places, storing a day's quota from each /64. The player's
requests still get through, the owner signs in, and the /48 counts as one.

The module runs in a network namespace of its own (support.own_network),
where any address of 10.77.0.0/16 and of 2001:db8:77::/48 reaches the
server; it needs root, as the CI has."""
import base64
import concurrent.futures
import http.client
import itertools
import os
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import support
from support import PROJECT, SERVER_V4, SERVER_V6, ClientAt, ServerProcess, Trickling, snippet
from test_quotas import longest_snippet, stats_record

sys.path.insert(0, PROJECT)
from server import guards  # noqa: E402

SITE = "2001:db8:77:%x::1"  # the /64s of one /48
FAR = "10.77.%d.%d"  # IPv4 addresses, each its own


def setUpModule():
    try:
        support.own_network()
    except (OSError, subprocess.CalledProcessError) as error:
        if os.environ.get("RURU_TEST_SET_UP", "0") not in ("", "0"):
            raise RuntimeError("the set-up runs the tests as root, yet: %s" % error) from error
        raise unittest.SkipTest("callers from many addresses need a network namespace: %s" % error)


def status_of(send):
    """The reply's status; 0 when the server closed the connection unanswered."""
    try:
        return send().status
    except OSError:
        return 0
    except http.client.HTTPException:
        return 0


class ManyAddresses(unittest.TestCase):
    def start(self, *extra):
        folder = tempfile.TemporaryDirectory(prefix="server-many-")
        self.addCleanup(folder.cleanup)
        server = ServerProcess(folder.name, extra=("--host", "::") + extra).start()
        self.addCleanup(server.stop)
        return server

    def at(self, server, device, source):
        return ClientAt(server, device, source, SERVER_V6 if ":" in source else SERVER_V4)

    def assertQuietLog(self, server):
        server.stop()
        log = server.log() + server.errors
        self.assertNotIn("Traceback", log)
        self.assertNotIn(" error: ", log)

    def test_guesses_from_the_64s_of_one_48_slow_the_48_and_not_the_owner_or_other_players(self):
        server = self.start()
        phone = self.at(server, "OWNERPHONE", FAR % (9, 9))
        self.assertEqual(phone.create_account("victim", password="right").text, "ok")
        # The phone signs in to another account: it is still the owner's.
        self.assertEqual(phone.create_account("second").text, "ok")
        sixty_fours = itertools.count(1)
        guesses = itertools.count()
        attacking = threading.Event()
        replies = []

        def guess(_):
            while not attacking.is_set():
                number = next(guesses)
                guesser = self.at(server, "G%d" % number, SITE % (next(sixty_fours) % 200 + 1))
                replies.append(status_of(lambda: guesser.create_account("victim", password="wrong%d" % number)))

        with concurrent.futures.ThreadPoolExecutor(48) as pool:
            attack = [pool.submit(guess, n) for n in range(48)]
            try:
                # The owner's phone, known to the account, signs back in; new
                # players register, with passwords of their own.
                owner = [phone.create_account("victim", password="right").text for _ in range(10)]
                players = [self.at(server, "NEW%d" % n, FAR % (8, n + 1)).create_account(
                    "newcomer%d" % n, password="pw%d" % n).text for n in range(6)]
            finally:
                attacking.set()
                for done in attack:
                    done.result()
        self.assertEqual(owner, ["ok"] * 10)
        self.assertEqual(players, ["ok"] * 6)
        self.assertGreater(len(replies), 48)
        # The /48 as a whole has failed: from another of its /64s even the
        # right password is refused unchecked...
        late = self.at(server, "LATE", SITE % 0xfff0)
        self.assertEqual(late.create_account("victim", password="right").text, "invalid credentials")
        # ...while the owner on a new device, from an address that has not
        # failed, gets in.
        self.assertEqual(self.at(server, "NEWPHONE", FAR % (9, 10)).create_account(
            "victim", password="right").text, "ok")
        self.assertQuietLog(server)

    def test_trickled_bodies_keep_no_player_from_uploading(self):
        attackers = [  # what, addresses
            ("8 IPv4 addresses", [FAR % (1, n) for n in range(1, 9)]),
            ("8 /64s of one /48", [SITE % n for n in range(1, 9)]),
            ("40 IPv4 addresses", [FAR % (2, n) for n in range(1, 41)]),
        ]
        for what, sources in attackers:
            with self.subTest(what):
                server = self.start()
                player = self.at(server, "PLAYER", FAR % (200, 1))
                with Trickling(server, sources, 2, "uploadperformance", 4_000_000) as trickling:
                    statuses = []
                    for number in range(3):
                        statuses.append(status_of(lambda: player.upload(snippet(number, 3000))))
                        statuses.append(status_of(lambda: player.plain("newsongs")))
                        time.sleep(1.0)  # the places change hands meanwhile
                self.assertEqual(statuses, [200] * 6, what)
                self.assertGreater(trickling.opened, len(sources) * 2, what)
                self.assertQuietLog(server)

    def test_trickled_bodies_keep_no_player_from_connecting(self):
        attackers = [  # what, addresses
            ("8 IPv4 addresses", [FAR % (3, n) for n in range(1, 9)]),
            ("8 /64s of one /48", [SITE % (0x100 + n) for n in range(1, 9)]),
        ]
        for what, sources in attackers:
            with self.subTest(what):
                # Room for 128 connections: each address could take 32.
                server = self.start("--max-connections", "128")
                player = self.at(server, "PLAYER", FAR % (200, 2))
                with Trickling(server, sources, 32, "getconfigplist", 65000):
                    statuses = []
                    for _ in range(20):
                        statuses.append(status_of(lambda: player.plain("newsongs")))
                        time.sleep(0.25)
                self.assertEqual(statuses, [200] * 20, what)
                self.assertQuietLog(server)

    def test_the_64s_of_one_48_store_one_address_quota_a_day(self):
        server = self.start()
        numbers = itertools.count()
        kinds = [  # what, table, bytes counted per request, send(client), per address
            ("usage statistics", "session_stats",
             len(self.at(server, "DEV", FAR % (1, 1)).session_stats_body(stats_record(0))),
             lambda client: client.session_stats(stats_record(next(numbers))), guards.STATS_BYTES_PER_ADDRESS),
            ("snippet uploads", "performances", len(longest_snippet(0)),
             lambda client: client.upload(longest_snippet(next(numbers))), guards.UPLOAD_BYTES_PER_ADDRESS),
        ]
        for what, table, size, send, per_address in kinds:
            # Every request from another /64, four from each device.
            stored, refused = 0, None
            for number in range(per_address // size + 2):
                client = self.at(server, "SITE%s%d" % (table, number // 4), SITE % (0x1000 + number))
                reply = send(client)
                if reply.status != 200:
                    refused = reply.status
                    break
                stored += 1
            self.assertEqual((stored, refused), (per_address // size, 429), what)
            self.assertEqual(send(self.at(server, "AWAY" + table, FAR % (4, 1))).status, 200, what)
            self.assertEqual(server.count(table), stored + 1, what)

    def test_an_overall_daily_budget_refuses_new_uploads_and_keeps_what_is_stored(self):
        server = self.start("--daily-store-budget", "2")
        recordings = [snippet(number, 36_000) for number in range(12)]  # some 250 KB each
        uploaded = []
        for number, recording in enumerate(recordings):
            reply = self.at(server, "PLAYER%d" % number, FAR % (5, number + 1)).upload(recording)
            if reply.status != 200:
                break
            uploaded.append((int(reply.text), recording))
        self.assertEqual(len(uploaded), (2 << 20) // len(recordings[0]))
        late = self.at(server, "LATE", FAR % (6, 1))
        refusals = [late.upload(recordings[-1]), late.session_stats({"key": "value"}), late.upload(snippet(99))]
        self.assertEqual([(reply.status, reply.text) for reply in refusals],
                         [(503, "the server stores no more today")] * 3)
        # What was stored stays whole.
        for performance, recording in uploaded:
            reply = late.plain("getperformance", "performance=%d" % performance)
            self.assertEqual(base64.b64decode(reply.text), recording)
        self.assertEqual(server.count("performances"), len(uploaded))
        server.stop()
        self.assertEqual(server.log().count("the daily storage budget (2 MiB) is used up"), 1)
        self.assertIn("the daily storage budget (2 MiB) is used up", server.errors)


if __name__ == "__main__":
    unittest.main()

"""Daily quotas on what one device and one address store: usage statistics
and snippet uploads past them are refused (429: the client keeps its record
or performance and tries again later), from the device and then from every
device of its address, while other addresses go on; and the overall daily
budget, a share of it kept for devices that stored on an earlier day. The
players come through a proxy the server trusts, which names their
addresses."""
import base64
import os
import sys
import tempfile
import unittest

from support import Client, ServerProcess, ServerTest, snippet

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
from server import guards, store_budget  # noqa: E402

ADDRESS, ELSEWHERE = "198.51.100.7", "203.0.113.9"
# The largest recording's frames (7 bytes each, after a 22-byte header).
LONGEST = (1 << 20) // 7 - 4


def longest_snippet(number):
    """A recording of about 1 MiB, told apart by `number` (its frames silent)."""
    return snippet(number, 0) + bytes(7 * LONGEST)


def stats_record(number):
    """A usage-statistics record of some 60 KB, its values told apart by `number`."""
    return {"key%02d" % key: "%08d" % number + "x" * 4000 for key in range(15)}


class Quotas(ServerTest):
    extra = ("--trusted-proxy", "127.0.0.1")

    def sent_until_refused(self, send, most):
        """How many `send()` stored before the first refusal (429)."""
        for count in range(most + 1):
            reply = send()
            if reply.status != 200:
                self.assertEqual(reply.status, 429)
                return count
        return most + 1

    def test_what_one_device_and_one_address_store_a_day_is_bounded(self):
        numbers = iter(range(1 << 30))
        kinds = [  # what, table, bytes counted per request, send(client), per device, per address
            ("usage statistics", "session_stats", len(self.client("DEV").session_stats_body(stats_record(0))),
             lambda client: client.session_stats(stats_record(next(numbers))),
             guards.STATS_BYTES_PER_DEVICE, guards.STATS_BYTES_PER_ADDRESS),
            ("snippet uploads", "performances", len(longest_snippet(0)),
             lambda client: client.upload(longest_snippet(next(numbers))),
             guards.UPLOAD_BYTES_PER_DEVICE, guards.UPLOAD_BYTES_PER_ADDRESS),
        ]
        for what, table, size, send, per_device, per_address in kinds:
            first = self.client("FIRST" + table, ADDRESS)
            self.assertEqual(self.sent_until_refused(lambda: send(first), per_device // size), per_device // size,
                             what)
            # The address's other devices, one after another, until it has stored its share.
            stored = per_device // size
            for number in range(per_address // per_device + 1):
                other = self.client("OTHER%d%s" % (number, table), ADDRESS)
                stored += self.sent_until_refused(lambda: send(other), per_device // size)
            self.assertEqual(stored, per_address // size, what)
            self.assertEqual(send(self.client("AWAY" + table, ELSEWHERE)).status, 200, what)
            self.assertEqual(self.server.count(table), stored + 1, what)


class DailyBudget(ServerTest):
    extra = ("--trusted-proxy", "127.0.0.1", "--daily-store-budget", "2")

    def test_devices_new_today_take_their_part_of_the_budget_and_known_ones_the_rest(self):
        budget = 2 << 20
        # Players known before, as many to an IPv4 /24 as take its share of
        # the rest, each stored a snippet on an earlier day.
        per_prefix = round(store_budget.KEPT_PER_PREFIX / store_budget.KEPT_PER_ADDRESS)
        known = [self.client("KNOWN%d" % number, "198.51.%d.%d" % (100 + number // per_prefix, number % per_prefix + 1))
                 for number in range(round(1.25 / store_budget.KEPT_PER_ADDRESS))]
        first = snippet(1000)
        for player in known:
            self.assertEqual(player.upload(first).status, 200)
        self.server.execute("UPDATE performances SET created = created - ?", (2 * store_budget.DAY,))
        recordings = [snippet(number, 36_000) for number in range(12)]  # some 250 KB each
        size = len(recordings[0])
        uploaded = []
        for number, recording in enumerate(recordings):
            reply = self.client("PLAYER%d" % number, "203.0.113.%d" % (number + 1)).upload(recording)
            if reply.status != 200:
                break
            uploaded.append((int(reply.text), recording))
        new_part = budget * (1 - store_budget.KNOWN_DEVICES_SHARE) - len(first) * len(known)
        self.assertEqual(len(uploaded), new_part // size)
        late = self.client("LATE", "203.0.113.100")
        refusals = [late.upload(recordings[-1]), late.session_stats({"key": "value"}), late.upload(snippet(99))]
        self.assertEqual([(reply.status, reply.text) for reply in refusals],
                         [(503, "the server stores no more today")] * 3)
        # The known players store on, each address its share of the rest,
        # until the whole budget is used.
        share = budget * store_budget.KNOWN_DEVICES_SHARE * store_budget.KEPT_PER_ADDRESS
        shares = 0
        for number, player in enumerate(known):
            recording = snippet(number, int(share - 22) // 7)
            reply = player.upload(recording)
            if reply.status != 200:
                break
            uploaded.append((int(reply.text), recording))
            shares += 1
            self.assertEqual(player.upload(snippet(500 + number)).status, 503, number)
        stored = len(first) * len(known) + sum(len(recording) for _, recording in uploaded)
        self.assertLess(budget - stored, share)
        self.assertGreater(shares, len(known) // 2)
        self.assertEqual((known[-1].upload(snippet(98)).status, late.upload(snippet(97)).status), (503, 503))
        # What was stored stays whole.
        for performance, recording in uploaded:
            reply = late.plain("getperformance", "performance=%d" % performance)
            self.assertEqual(base64.b64decode(reply.text), recording)
        self.assertEqual(self.server.count("performances"), len(uploaded) + len(known))
        self.server.stop()
        for line in ("the daily storage budget's part for devices new today (1.5 MiB of 2) is used up",
                     "the daily storage budget (2 MiB) is used up"):
            self.assertEqual(self.server.log().count(line), 1, line)
            self.assertIn(line, self.server.errors)


class KnownShare(ServerTest):
    """The share kept for devices known before today, against devices an
    attacker prepared a day earlier at a few addresses of one prefix."""
    extra = ("--trusted-proxy", "127.0.0.1", "--daily-store-budget", "64")

    def fresh_server(self):
        folder = tempfile.TemporaryDirectory(prefix="server-test-")
        self.addCleanup(folder.cleanup)
        server = ServerProcess(folder.name, extra=self.extra, database=self.database()).start()
        self.addCleanup(server.stop)
        return server

    def test_devices_prepared_a_day_earlier_leave_the_known_share_to_the_players_known_before(self):
        budget = 64 << 20
        prefixes = [  # what, the addresses of the prepared devices (three devices each)
            ("four IPv4 addresses of one /24", ["203.0.113.%d" % n for n in range(1, 5)]),
            ("four /64s of one /48", ["2001:db8:5:%x::1" % n for n in range(1, 5)]),
        ]
        for what, sources in prefixes:
            with self.subTest(what):
                server = self.fresh_server()
                prepared = [Client(server, "PREPARED%d" % number, source)
                            for number, source in enumerate(sources * 3)]
                players = [Client(server, "PLAYER%d" % number, address)
                           for number, address in enumerate(("198.51.100.7", "2001:db8:6::7"))]
                for number, client in enumerate(prepared + players):
                    self.assertEqual(client.upload(snippet(number)).status, 200)
                # All of them stored that on an earlier day.
                server.execute("UPDATE performances SET created = created - ?", (2 * store_budget.DAY,))
                # The prepared devices store as much as they are let, whole
                # recordings and then smaller ones.
                stored = 0
                for number, client in enumerate(prepared):
                    for recording in (longest_snippet(number), snippet(number, 15_000)):
                        while client.upload(recording).status == 200:
                            stored += len(recording)
                kept = budget * store_budget.KNOWN_DEVICES_SHARE
                self.assertLessEqual(stored, budget - kept + kept * store_budget.KEPT_PER_PREFIX)
                self.assertGreater(stored, (budget - kept) * 0.95)
                # The players known before store their performances.
                for number, player in enumerate(players):
                    self.assertEqual(player.upload(snippet(100 + number, 15_000)).status, 200, player.headers)


if __name__ == "__main__":
    unittest.main()

"""What requests add to the store: a device the store meets for the first
time (its row), a usage-statistics record, a performance, an abuse report
or a heart come so many a day or an hour from one address, an IPv6 /48
counting as one; and rows that only a request made (devices seen long ago
with no account, their hearts and achievements, old abuse reports, events
nobody asked for) are aged out, so that a flood of them over months keeps
the store bounded. The players come through a proxy the server trusts,
which names their addresses."""
import itertools
import os
import sys
import time
import unittest

from support import ServerProcess, ServerTest, snippet, wait_until

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
from server import aging, guards, store_budget  # noqa: E402

HOME = "198.51.100.7"
DAY = store_budget.DAY


def ipv4(number, _):
    """The same IPv4 address for every device of the `number`-th case."""
    return "198.51.%d.7" % (100 + number)


def sixty_fours(number, device):
    """A /64 of its own for each device of the `number`-th case, all of one /48."""
    return "2001:db8:%x:%x::1" % (0x100 + number, device)


class Rows(ServerTest):
    extra = ("--trusted-proxy", "127.0.0.1")

    def test_devices_new_to_the_store_are_so_many_a_day_per_address_and_48(self):
        requests = [  # verb, send(client)
            ("updatetwitterinfo", lambda client: client.signed_tarvo("updatetwitterinfo",
                                                                     {"username": "fan", "password": ""})),
            ("alertsettings", lambda client: client.signed_app("alertsettings",
                                                               {"email": "", "autotweet": "0", "automail": "0"})),
            ("syncuser", lambda client: client.signed_app("syncuser", {"tokens": "4"})),
            ("syncachievements", lambda client: client.signed_app("syncachievements", {"achievements": "1:1\n"})),
        ]
        bound = guards.NEW_DEVICE_ROWS_PER_ADDRESS
        senders = [("an IPv4 address", ipv4), ("the /64s of one /48", sixty_fours)]
        for case, ((family, address), (verb, send)) in enumerate(itertools.product(senders, requests)):
            with self.subTest(verb, sender=family):
                regular = self.client("REGULAR%d" % case, address(case, 0))
                self.assertEqual(send(regular).status, 200)
                before = self.server.count("devices")
                statuses = [send(self.client("NEW%d_%d" % (case, n), address(case, n + 1))).status
                            for n in range(bound)]
                self.assertEqual(statuses, [200] * (bound - 1) + [429])
                self.assertEqual(self.server.count("devices"), before + bound - 1)
                # A device the store knows goes on, and a new device elsewhere.
                self.assertEqual(send(regular).status, 200)
                self.assertEqual(send(self.client("ELSEWHERE%d" % case, "203.0.113.%d" % (case + 1))).status, 200)

    def test_records_stored_are_so_many_a_day_per_address_and_48(self):
        kinds = [  # what, table, send(client, number), records an address stores a day, where they come from
            ("usage statistics", "session_stats", lambda client, number: client.session_stats({"n": str(number)}),
             guards.STATS_RECORDS_PER_ADDRESS, ipv4),
            ("usage statistics", "session_stats", lambda client, number: client.session_stats({"n": str(number)}),
             guards.STATS_RECORDS_PER_ADDRESS, sixty_fours),
            ("snippet uploads", "performances", lambda client, number: client.upload(snippet(number)),
             guards.UPLOADS_PER_ADDRESS, ipv4),
        ]
        for case, (what, table, send, bound, address) in enumerate(kinds):
            with self.subTest(what, sender=address.__name__):
                before = self.server.count(table)
                # Ten records a device, each device from an address (or /64) of the case's own.
                statuses = [send(self.client("D%d_%d" % (case, n // 10), address(case, n // 10 + 1)), 10_000 * case + n)
                            .status for n in range(bound + 1)]
                self.assertEqual(statuses, [200] * bound + [429])
                self.assertEqual(self.server.count(table), before + bound)
                self.assertEqual(send(self.client("AWAY%d" % case, "203.0.113.%d" % (case + 1)), 10_000 * case + bound
                                      + 1).status, 200)

    def test_reports_and_hearts_from_the_64s_of_one_48_count_as_one_address(self):
        kinds = [  # what, send(client), an address's reports or hearts an hour, the reply within them
            ("abuse reports", lambda client: client.plain("abuse", "handle=bob&session=AB12CD34"), 30, 200),
            ("hearts", lambda client: client.plain("heart", "session=NOSUCH"), 120, 404),
        ]
        for case, (what, send, bound, reply) in enumerate(kinds):
            with self.subTest(what):
                clients = [self.client("R%d_%d" % (case, n), sixty_fours(10 + case, n)) for n in range(bound + 1)]
                for client in clients:  # the store knows them (from this machine, which has no bound)
                    self.client(client.device).signed_app("syncuser", {"tokens": "4"})
                self.assertEqual([send(client).status for client in clients], [reply] * bound + [429])

    def test_rows_only_a_request_made_are_aged_out(self):
        old, recent = self.client("OLD", HOME), self.client("RECENT", HOME)
        player = self.account("PLAYER", "player", address=HOME)
        for client in (old, recent, player):
            self.assertEqual(client.signed_tarvo("updatetwitterinfo", {"username": "fan", "password": ""}).status,
                             200)
            self.assertEqual(client.signed_app("syncachievements", {"achievements": "1:1\n"}).status, 200)
            self.assertEqual(client.plain("abuse", "handle=bob&session=S%s" % client.device).status, 200)
        self.server.execute("INSERT INTO hearts (device, session_id) VALUES ('OLD', 1), ('RECENT', 1)")
        self.server.execute("INSERT INTO events (device, kind, value, created) VALUES ('OLD', 1, 2, ?),"
                            " ('RECENT', 1, 3, ?)", (time.time() - (aging.EVENT_DAYS + 1) * DAY, time.time()))
        # OLD and PLAYER were last seen long ago, and so was OLD's report.
        self.server.execute("UPDATE devices SET last_seen = last_seen - ? WHERE device IN ('OLD', 'PLAYER')",
                            ((aging.UNSEEN_DEVICE_DAYS + 1) * DAY,))
        self.server.execute("UPDATE abuse_reports SET received = received - ? WHERE device = 'OLD'",
                            ((aging.ABUSE_REPORT_DAYS + 1) * DAY,))
        self.server.stop()
        self.server = ServerProcess(self.folder.name, extra=self.extra, database=self.server.database).start()

        def rows():
            return [sorted(row[0] for row in self.server.rows(sql)) for sql in (
                "SELECT device FROM devices", "SELECT owner FROM achievements", "SELECT device FROM hearts",
                "SELECT device FROM abuse_reports", "SELECT device FROM events")]

        kept = [["PLAYER", "RECENT"], ["dRECENT", "u1"], ["RECENT"], ["PLAYER", "RECENT"], ["RECENT"]]
        wait_until(lambda: rows() == kept)
        # A device aged out is met again as a new one.
        self.assertEqual(self.client("OLD", HOME).signed_tarvo("updatetwitterinfo", {"username": "fan", "password": ""})
                         .status, 200)
        self.assertEqual(self.server.count("devices"), 3)


if __name__ == "__main__":
    unittest.main()

"""An attacker with many addresses: forty IPv4 addresses or the /64s of
one IPv6 /48 (65,536 of them, free from a tunnel broker), calling from
those addresses themselves rather than through a proxy (in a network
namespace of the module's own: many_callers.py). Trickling bodies that hold
connection places, storing a day's quota from each /64. The player's
requests still get through, and the /48 counts as one. (Guesses from many
addresses: test_guesses_from_many.py; upload places:
test_trickled_uploads.py.)"""
import itertools
import sys
import time
import unittest

from many_callers import FAR, SITE, ManyCallers, setUpModule, status_of  # noqa: F401  (the module's set-up)
from support import PROJECT, Trickling
from test_quotas import longest_snippet, stats_record

sys.path.insert(0, PROJECT)
from server import guards  # noqa: E402


class ManyAddresses(ManyCallers):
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


if __name__ == "__main__":
    unittest.main()

"""Upload places held by bodies trickled from many addresses (8 or 40 IPv4
addresses, or /64s of several IPv6 /48s), calling from those addresses
themselves rather than through a proxy (many_callers.py), at 2 bytes a
second or as fast as 30 KB a second a body: a player's signed upload gets
in every time, and the player's list requests are answered."""
import itertools
import time
import unittest

from many_callers import FAR, ManyCallers, setUpModule, status_of  # noqa: F401  (the module's set-up)
from support import Trickling, site_address, snippet


class TrickledUploads(ManyCallers):
    def test_trickled_bodies_keep_no_player_from_uploading(self):
        attackers = [  # what, addresses
            ("8 IPv4 addresses", [FAR % (1, n) for n in range(1, 9)]),
            ("8 /64s of 4 /48s", [site_address(site, n) for site in range(4) for n in range(1, 3)]),
            ("40 IPv4 addresses", [FAR % (2, n) for n in range(1, 41)]),
        ]
        paces = [  # what, seconds between pieces, bytes a piece
            ("2 bytes a second", 0.5, 1),
            ("30 KB a second", 0.25, 7_500),
        ]
        for what, sources in attackers:
            server = self.start()
            player = self.at(server, "PLAYER", FAR % (200, 1))
            uploads = itertools.count()
            for pace, every, piece in paces:
                with self.subTest(what, pace=pace):
                    # The bodies start as a snippet's field, so that they are read as one.
                    with Trickling(server, sources, 2, "uploadperformance", 4_000_000, every=every, piece=piece,
                                   start=b"performance=") as trickling:
                        time.sleep(1.0)  # the places taken
                        statuses = []
                        for _ in range(3):
                            statuses.append(status_of(lambda: player.upload(snippet(next(uploads), 3000))))
                            statuses.append(status_of(lambda: player.plain("newsongs")))
                            time.sleep(1.0)  # the places change hands meanwhile
                    self.assertEqual(statuses, [200] * 6)
                    self.assertGreater(trickling.opened, len(sources) * 2)
            self.assertQuietLog(server)


if __name__ == "__main__":
    unittest.main()

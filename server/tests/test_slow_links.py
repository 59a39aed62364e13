"""Players on slow links beside bodies that hold the upload places from
many addresses (IPv4 addresses, or /64s of several IPv6 /48s), each sending
just above the least rate any client keeps, just below a player's usual
network or just above it, and reopened as soon as they are cut off: a
player's upload sent whole, at 30 KB a second or at 8 KB a second is stored
every time (the callers come from those addresses themselves:
many_callers.py)."""
import base64
import concurrent.futures
import http.client
import time
import unittest

from many_callers import FAR, ManyCallers, setUpModule  # noqa: F401  (the module's set-up)
from support import Trickling, site_address, snippet

# A recording whose signed upload is some 100 KB.
RECORDING_FRAMES = 10_500


class SlowLinks(ManyCallers):
    def test_a_player_on_a_slow_link_uploads_beside_bodies_held_at_any_pace(self):
        attacks = [  # what, addresses (two bodies each), bytes a second a body
            ("12 IPv4 addresses at 2.6 KB/s", [FAR % (11, n) for n in range(1, 13)], 2_600),
            ("40 IPv4 addresses at 2.6 KB/s", [FAR % (12, n) for n in range(1, 41)], 2_600),
            ("40 /64s of 20 /48s at 2.6 KB/s", [site_address(site, n) for site in range(100, 120) for n in (1, 2)],
             2_600),
            ("8 IPv4 addresses at 31 KiB/s", [FAR % (13, n) for n in range(1, 9)], 31 * 1024),
            ("40 IPv4 addresses at 31 KiB/s", [FAR % (14, n) for n in range(1, 41)], 31 * 1024),
            ("8 /64s of 4 /48s at 31 KiB/s", [site_address(site, n) for site in range(200, 204) for n in (1, 2)],
             31 * 1024),
            ("8 IPv4 addresses at 33 KiB/s", [FAR % (15, n) for n in range(1, 9)], 33 * 1024),
            ("40 IPv4 addresses at 33 KiB/s", [FAR % (16, n) for n in range(1, 41)], 33 * 1024),
        ]
        players = [  # how the body goes out: bytes a second (None: whole, with the head)
            None, 30_000, 8_000]
        for number, (what, sources, rate) in enumerate(attacks):
            with self.subTest(what):
                server = self.start()
                recordings = [snippet(10 * number + turn, RECORDING_FRAMES) for turn in range(len(players))]
                clients = [self.at(server, "PLAYER%d" % turn, FAR % (200, 10 * number + turn + 1))
                           for turn in range(len(players))]
                self.assertGreater(len(clients[0].upload_body(recordings[0])), 100_000)
                # The bodies start as a snippet's field, so that they are read as one.
                with Trickling(server, sources, 2, "uploadperformance", 4_000_000, every=0.25, piece=rate // 4,
                               start=b"performance=") as trickling:
                    time.sleep(1.5)  # the places taken
                    with concurrent.futures.ThreadPoolExecutor(len(players)) as pool:
                        sent = [pool.submit(status_and_text, client, recording, pace)
                                for client, recording, pace in zip(clients, recordings, players)]
                        replies = [done.result() for done in sent]
                self.assertEqual([status for status, _ in replies], [200] * len(players))
                self.assertGreater(trickling.opened, len(sources) * 2)
                for (_, performance), recording in zip(replies, recordings):
                    reply = clients[0].plain("getperformance", "performance=%s" % performance)
                    self.assertEqual(base64.b64decode(reply.text), recording)
                self.assertQuietLog(server)

    def test_a_player_uploads_beside_places_each_held_by_an_address_of_its_own_at_a_players_pace(self):
        # Every place held by an address of its own, none of them slow: no
        # address holds two and none was cut off, yet a body that will not
        # have come in the time a waiting upload waits gives way to it.
        server = self.start("--max-uploads", "4")
        recording = snippet(90, RECORDING_FRAMES)
        player = self.at(server, "PLAYER", FAR % (201, 1))
        with Trickling(server, [FAR % (17, n) for n in range(1, 5)], 1, "uploadperformance", 4_000_000,
                       every=0.25, piece=40 * 1024 // 4, start=b"performance=") as trickling:
            time.sleep(1.5)  # the places taken
            status, performance = status_and_text(player, recording, 30_000)
        self.assertEqual(status, 200, performance)
        self.assertGreaterEqual(trickling.opened, 4)
        self.assertEqual(base64.b64decode(player.plain("getperformance", "performance=%s" % performance).text),
                         recording)
        self.assertQuietLog(server)


def status_and_text(client, recording, rate):
    """The upload's status (0 when the server cut it off unanswered) and reply."""
    try:
        reply = client.upload(recording) if rate is None else client.upload_paced(recording, rate)
    except (OSError, http.client.HTTPException):
        return 0, ""
    return reply.status, reply.text


if __name__ == "__main__":
    unittest.main()

"""A cheating player, who has both signing secrets (every client ships them)
and can make up device ids: server-only achievements, hearts, judging one's
own performance, accounts and password guesses by the hundred, floods of
reports and live updates. Each is refused with a failure the client already
takes as one. The players come through a proxy the server trusts, which
names their addresses; the server's own machine has no per-address limit."""
import concurrent.futures
import os
import sys
import unittest

from support import FREE_TEXT, ServerTest, cpu_seconds, snippet, wait_until

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
from server import account_routes, guards, judging, throttle  # noqa: E402

WHERE = "37.000000:-122.000000"
HOME, AWAY = "198.51.100.7", "203.0.113.%d"


class Cheating(ServerTest):
    extra = ("--trusted-proxy", "127.0.0.1")

    def judges(self, count, first=0):
        return [self.account("J%d" % n, "judge%d" % n, address=AWAY % n) for n in range(first, first + count)]

    def judged_session(self, performer, judges):
        """A session of `performer`'s new performance judged by the judges
        seated from `judges`: its short id and the seated judges' handles."""
        performance = int(performer.upload(snippet(len(judges))).text)
        self.assertEqual(performer.judge("performer_start", performance, 1, WHERE).status, 404)
        for judge in judges:
            judge.judge("judge_start", WHERE)
        session = performer.judge("performer_start", performance, 1, WHERE)
        self.assertEqual(session.status, 200)
        for judge in judges:
            if judge.judge("judge_start", WHERE).text == session.text:
                judge.judge("session_finalize", session.text, 7, "")
        short_id = self.server.rows("SELECT short_id FROM judging_sessions ORDER BY id DESC")[0][0]
        return short_id, self.seated()

    def seated(self):
        return sorted(row[0] for row in self.server.rows(
            "SELECT name FROM judging_judges WHERE session_id = (SELECT MAX(id) FROM judging_sessions)"))

    def test_server_only_achievements_never_come_from_clients(self):
        client = self.client("DEV1")
        # The client sends back what the server gave it: ignored, not refused.
        reply = client.signed_app("syncachievements", {"achievements": "1:1\n6:1\n7:1\n8:1\n9:1\n"})
        self.assertEqual((reply.status, reply.text), (200, "1:1\n"))
        self.assertEqual(client.signed_app("syncachievements", {"achievements": "0:1\n"}).status, 400)
        self.assertEqual(self.server.rows("SELECT aid FROM achievements"), [(1,)])

    def test_hearts_count_from_known_devices_only_and_not_the_performers(self):
        performer = self.account("PERF", "piper", address=HOME)
        short_id, _ = self.judged_session(performer, self.judges(3))
        made_up = [self.client("MADEUP%d" % n, AWAY % 50) for n in range(5)]
        cases = [  # who, status
            (made_up[0], 403), (made_up[1], 403),
            (performer, 403),  # the performer's own
            (self.account("FAN", "fan", address=AWAY % 60), 200),
            (self.client("FAN", AWAY % 60), 200),  # again: counted once
        ]
        for client, status in cases:
            self.assertEqual(client.plain("heart", "session=" + short_id).status, status, client.device)
        self.assertEqual(self.server.rows("SELECT hearts FROM judging_sessions"), [(1,)])

    def test_one_client_with_several_accounts_does_not_judge_itself(self):
        performer = self.account("PERF", "piper", address=HOME)
        performance = int(performer.upload(snippet(1)).text)
        # Three more accounts of the same client, on made-up devices.
        own = [self.account("SELF%d" % n, "self%d" % n, address=HOME) for n in range(3)]
        others = self.judges(3)
        self.assertEqual(performer.judge("performer_start", performance, 1, WHERE).status, 404)
        for judge in own:
            self.assertEqual(judge.judge("judge_start", WHERE).status, 404, judge.device)
        self.assertEqual([judge.judge("judge_start", WHERE).status for judge in others], [404, 404, 200])
        self.assertEqual(self.seated(), [])  # not judged yet: seated, not stored
        session = others[2].judge("judge_start", WHERE).text
        for judge in others:
            judge.judge("session_finalize", session, 9, "")
        self.assertEqual(self.seated(), ["judge0", "judge1", "judge2"])

    def test_the_device_that_uploaded_a_performance_does_not_judge_it(self):
        owner = self.client("UPLOADER", AWAY % 1)
        self.assertEqual(owner.create_account("owner").text, "ok")
        self.assertEqual(owner.signed_tarvo("setaccountpassword", {"p": "pw"}, {"p": FREE_TEXT}).text, "ok")
        uploaded = int(owner.upload(snippet(2)).text)
        # The uploading device takes another account; a second device of the
        # owner's performs.
        self.assertEqual(owner.create_account("other").text, "ok")
        second = self.client("SECOND", AWAY % 2)
        self.assertEqual(second.create_account("owner", password="pw").text, "ok")
        judges = [owner] + self.judges(3, first=10)
        self.assertEqual(second.judge("performer_start", uploaded, 1, WHERE).status, 404)
        self.assertEqual([judge.judge("judge_start", WHERE).status for judge in judges], [404, 404, 404, 200])
        session = judges[3].judge("judge_start", WHERE).text
        for judge in judges[1:]:
            judge.judge("session_finalize", session, 9, "")
        self.assertEqual(self.seated(), ["judge10", "judge11", "judge12"])

    def test_accounts_per_device_and_address(self):
        device = self.client("DEV1", AWAY % 1)
        self.assertEqual([device.create_account("mine%d" % n).status for n in range(4)], [200, 200, 200, 429])
        # A burst from one address, all at once: no more get through.
        address = [self.client("ADDR%d" % n, HOME) for n in range(16)]
        with concurrent.futures.ThreadPoolExecutor(16) as pool:
            statuses = list(pool.map(lambda n: address[n].create_account("home%d" % n).status, range(16)))
        self.assertEqual(sorted(statuses), [200] * 10 + [429] * 6)
        self.assertEqual(self.client("ELSEWHERE", AWAY % 2).create_account("away").text, "ok")
        # This machine's own address has no limit of its own.
        for n in range(12):
            self.assertEqual(self.client("LOCAL%d" % n).create_account("local%d" % n).text, "ok")

    def test_accounts_past_the_limit_are_refused_before_the_password_is_hashed(self):
        for number in range(10):
            self.assertEqual(self.client("HOME%d" % number, HOME).create_account("home%d" % number,
                                                                                 password="pw").text, "ok")
        one_hash = cpu_seconds(lambda: account_routes.hash_password("pw"))
        spent = self.server.cpu()
        with concurrent.futures.ThreadPoolExecutor(16) as pool:
            statuses = set(pool.map(lambda n: self.client("MORE%d" % n, HOME).create_account(
                "more%d" % n, password="pw%d" % n).status, range(60)))
        spent = self.server.cpu() - spent
        self.assertEqual(statuses, {429})
        # Sixty refusals cost far less than sixty hashes.
        self.assertLess(spent, 20 * one_hash)

    def test_passwords_wait_for_hashing_in_a_bounded_queue(self):
        # This machine's own devices have no per-address limit: sent at once,
        # more than the hashing threads catch up with soon are refused.
        with concurrent.futures.ThreadPoolExecutor(100) as pool:
            statuses = list(pool.map(lambda n: self.client("BURST%d" % n).create_account(
                "burst%d" % n, password="pw").status, range(150)))
        self.assertEqual(set(statuses), {200, 503})
        self.assertEqual(self.server.count("users"), statuses.count(200))
        refused = statuses.index(503)
        self.assertEqual(self.client("BURST%d" % refused).create_account("burst%d" % refused, password="pw").text,
                         "ok")

    def test_password_guesses_slow_the_guesser_not_the_owner(self):
        for device, handle, password, address in (("OWNER", "bob", "right", 1), ("CAROL", "carol", "c", 3)):
            owner = self.account(device, handle, address=AWAY % address)
            self.assertEqual(owner.signed_tarvo("setaccountpassword", {"p": password}, {"p": FREE_TEXT}).text, "ok")
        others = ["other%d" % n for n in range(3)]
        for number, handle in enumerate(others):
            self.account("OTHER%d" % number, handle, address=AWAY % (10 + number))
        guesser = self.client("GUESSER", HOME)
        for guess in range(4):
            self.assertEqual(guesser.create_account("bob", password="wrong%d" % guess).text, "invalid credentials")
        # That handle waits now from the guessing address, even with the right
        # password (refused unchecked: to be tried again later, not said to be
        # wrong); the address's other handles do not...
        self.assertEqual(reply(guesser.create_account("bob", password="right")), 429)
        self.assertEqual(guesser.create_account("carol", password="c").text, "ok")
        # ...until the address itself has failed too often, on any handles:
        # its eleventh failure makes it wait.
        replies = [reply(guesser.create_account(handle, password="wrong%d" % guess))
                   for handle in others for guess in range(3)]
        self.assertEqual(replies, ["invalid credentials"] * 7 + [429] * 2)
        self.assertEqual(reply(self.client("LATE", HOME).create_account("carol", password="c")), 429)
        # Wrong guesses from ever new addresses never keep the owner out: the
        # device that made the account gets in every time, from anywhere.
        owner = self.client("OWNER", AWAY % 2)
        for turn in range(12):
            rotating = self.client("ROTATING%d" % turn, AWAY % (100 + turn))
            for guess in range(4):
                self.assertIn(reply(rotating.create_account("bob", password="guess%d" % guess)),
                              ("invalid credentials", 429))
            self.assertEqual(owner.create_account("bob", password="right").text, "ok", turn)
        wait_until(lambda: guesser.create_account("bob", password="right").text == "ok", every=0.5)

    def test_a_handle_has_so_many_wrong_guesses_a_minute_however_many_addresses_guess(self):
        guessers = [  # what, the address of the n-th guess
            ("IPv4 addresses", lambda n: "203.0.%d.%d" % (n // 200, n % 200 + 1)),
            ("IPv6 /48s", lambda n: "2001:db8:%x::1" % (0x100 + n)),
        ]
        for number, (what, address) in enumerate(guessers):
            with self.subTest(what):
                handle = "bob%d" % number
                phone = self.client("PHONE%d" % number, AWAY % 1)
                self.assertEqual(phone.create_account(handle, password="right").text, "ok")
                # The phone goes over to another account; it is still the handle's.
                self.assertEqual(phone.create_account("alt%d" % number).text, "ok")
                first = 1000 * number
                addresses = iter(range(first, first + 1000))

                def guess(password):
                    """The password from a new device at a new address."""
                    n = next(addresses)
                    return reply(self.client("G%d" % n, address(n)).create_account(handle, password=password))

                # While the handle has wrong guesses of the minute left, the
                # owner on a new device gets in.
                self.assertEqual(guess("right"), "ok")
                replies = [guess("wrong") for _ in range(2 * guards.HANDLE_GUESSES_PER_MINUTE)]
                self.assertEqual(replies[:guards.HANDLE_GUESSES_PER_MINUTE],
                                 ["invalid credentials"] * guards.HANDLE_GUESSES_PER_MINUTE)
                self.assertEqual((set(replies), replies[-1]), ({"invalid credentials", 429}, 429))
                # Past them no new device is checked, the right password
                # refused too, to be tried again later: each after a wrong
                # guess that takes any guess the minute has given back
                # meanwhile (one every 4 s).
                for _ in range(3):
                    self.assertIn(guess("wrong"), ("invalid credentials", 429))
                    self.assertEqual(guess("right"), 429)
                # The account's own devices are checked whatever others guessed.
                for where in (AWAY % 2, address(first + 1)):
                    self.assertEqual(self.client("PHONE%d" % number, where).create_account(
                        handle, password="right").text, "ok", where)

    def test_sign_in_abuse_reports_and_password_changes_are_limited(self):
        player = self.account("DEV1", "amy", address=AWAY % 1)
        self.assertEqual([player.login("amy").text for _ in range(11)], ["ok"] * 10 + ["invalid credentials"])
        changes = [player.signed_tarvo("setaccountpassword", {"p": "pw%d" % n}, {"p": FREE_TEXT}).status
                   for n in range(6)]
        self.assertEqual(changes, [200] * 5 + [429])
        reporter = self.client("REPORTER", AWAY % 2)
        # The same report again is kept once; then only so many reports.
        self.assertEqual({reporter.plain("abuse", "handle=bob&session=AB12CD34").status for _ in range(5)}, {200})
        statuses = [reporter.plain("abuse", "handle=bob&session=S%d" % n).status for n in range(10)]
        self.assertEqual(statuses, [200] * 5 + [429] * 5)
        self.assertEqual(self.server.count("abuse_reports"), 6)


class OnEveryAddressOfIpv6(ServerTest):
    """Listening on "::", IPv4 callers arrive as ::ffff:a.b.c.d."""
    extra = ("--host", "::", "--trusted-proxy", "127.0.0.1")

    def accounts(self, devices_and_addresses):
        return [self.client(device, address).create_account(device.lower()).status
                for device, address in devices_and_addresses]

    def test_ipv4_callers_are_compared_unmapped_and_ipv6_ones_limited_by_their_64_and_48(self):
        cases = [  # what, (device, forwarded address or None)..., statuses
            ("the trusted proxy names each player", [("P%d" % n, "198.51.100.%d" % n) for n in range(12)],
             [200] * 12),
            ("this machine has no per-address limit", [("LOCAL%d" % n, None) for n in range(12)], [200] * 12),
            ("one /64 is one address", [("SIXA%d" % n, "2001:db8:1:2::%x" % (n + 1)) for n in range(12)],
             [200] * 10 + [429] * 2),
            ("another /64 of its /48 counts with it", [("SIXB", "2001:db8:1:3::1")], [429]),
            ("another /48 is another", [("SIXC", "2001:db8:2:3::1")], [200]),
        ]
        for what, callers, statuses in cases:
            self.assertEqual(self.accounts(callers), statuses, what)
        # The log names the player behind the proxy.
        wait_until(lambda: " 198.51.100.11 POST /tarvo/accountsetupwithhandle/ 200 " in self.server.log())


class LiveUpdates(unittest.TestCase):
    def test_a_judges_recorded_reactions_are_bounded(self):
        performer = judging.Waiting("P", "performer", player(1), 0.0, 0.0, 1000.0,
                                    {"id": 5, "song_id": 1, "song_name": "s"})
        judges = [judging.Waiting("J%d" % n, "judge", player(10 + n), 0.0, 0.0, 1000.0) for n in range(3)]
        [(session, _)] = judging.match([performer], judges, 1000.0, 1000.0)
        seat = session.seat("J0")
        other = session.seat("J1")
        assert seat is not None and other is not None
        for tick in range(40000):
            judging.update(session, seat, tick * 0.001, tick % 7, "spam %d" % tick)
        judging.update(session, other, 1.0, 3, "bravo")
        record = judging.finished_record(session)
        self.assertEqual([len(judge["events"]) for judge in record["judges"]], [judging.MAX_JUDGE_EVENTS, 1, 0])
        self.assertEqual(seat.comment, "spam 39999")  # the live state still follows


class Throttles(unittest.TestCase):
    def test_rates_refill_and_delays_grow(self):
        now = [0.0]
        rate = throttle.Rate(3, 60.0, clock=lambda: now[0], keys=2)
        self.assertEqual([rate.allow("a") for _ in range(4)], [True, True, True, False])
        now[0] += 20.0  # one more after a third of the period
        self.assertEqual([rate.allow("a") for _ in range(2)], [True, False])
        rate.allow("b"), rate.allow("c")  # "a" is forgotten beyond two keys
        self.assertEqual([rate.allow("a") for _ in range(4)], [True, True, True, False])

        delay = throttle.GrowingDelay(free=1, first=2.0, longest=10.0, clock=lambda: now[0])
        waits = []
        for _ in range(6):
            delay.failed("k")
            start = now[0]
            while delay.waiting("k"):
                now[0] += 0.5
            waits.append(now[0] - start)
        self.assertEqual(waits, [0.0, 2.0, 4.0, 8.0, 10.0, 10.0])
        delay.succeeded("k")
        delay.failed("k")
        self.assertFalse(delay.waiting("k"))


def reply(answer):
    """An answer's text when it is 200, else its status."""
    return answer.text if answer.status == 200 else answer.status


def player(number):
    return {"user_id": number, "handle": "p%d" % number, "country": "US", "level": "Novice", "alignment": 50}


if __name__ == "__main__":
    unittest.main()

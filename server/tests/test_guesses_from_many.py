"""One handle's password guessed from many addresses at once: thousands of
IPv4 addresses, the /64s of one IPv6 /48 or many /48s, each guess from a
new device, calling from those addresses themselves (many_callers.py).
However many addresses guess, the handle has so many wrong guesses checked
a minute; the owner's device signs in throughout and new players register."""
import concurrent.futures
import itertools
import threading
import unittest

from many_callers import FAR, SITE, ManyCallers, reply_of, setUpModule, status_of  # noqa: F401  (the module's set-up)
from support import site_address


class GuessesFromMany(ManyCallers):
    def test_guesses_from_many_addresses_are_checked_so_many_a_minute_and_slow_no_player(self):
        guessers = [  # what, the address of the n-th guess, the reply to a new device elsewhere after
            # The /48 waits after its first few failures: the handle's wrong
            # guesses of the minute are not spent.
            ("the /64s of one /48", lambda n: SITE % (n % 200 + 1), "ok"),
            ("IPv4 addresses of eight /24s", lambda n: FAR % (100 + n % 8, n // 8 % 250 + 1), 429),
            ("/48s", lambda n: site_address(n % 1000), 429),
        ]
        for what, address, elsewhere in guessers:
            with self.subTest(what):
                server = self.start()
                phone = self.at(server, "OWNERPHONE", FAR % (9, 9))
                self.assertEqual(phone.create_account("victim", password="right").text, "ok")
                # The phone signs in to another account: it is still the owner's.
                self.assertEqual(phone.create_account("second").text, "ok")
                guesses = itertools.count()
                attacking = threading.Event()
                replies = []

                def guess(_):
                    while not attacking.is_set():
                        number = next(guesses)
                        guesser = self.at(server, "G%d" % number, address(number))
                        replies.append(status_of(lambda: guesser.create_account("victim",
                                                                                password="wrong%d" % number)))

                with concurrent.futures.ThreadPoolExecutor(48) as pool:
                    attack = [pool.submit(guess, n) for n in range(48)]
                    try:
                        # The owner's phone, known to the account, signs back
                        # in; new players register, with passwords of their own.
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
                # Once the handle's wrong guesses of the minute are spent, no
                # new device is checked, wherever it calls from, even with the
                # right password (told to try again later, not that it is
                # wrong). Before each right password, wrong guesses take what
                # the minute has given back meanwhile (one every 4 s, more
                # when the machine is slow), each from an address of its own,
                # until one is refused unchecked. The minute goes on giving
                # back between that refusal and the right password, so a
                # right password may meet a guess just given back: it is sent
                # again after the next refusal, and a server that checks a
                # right password beyond the budget answers "ok" every time.
                # Where the attack left the handle's guesses unspent, one
                # wrong guess is checked and the right password signs in. At
                # a guesser's address the guesses come from the guessers
                # too: the /48's wait may have ended with the attack, and a
                # guess starts the next one.
                fresh = itertools.count(1)
                probes = [  # where the wrong guesses come from, where the right password, the reply
                    (lambda n: address(next(guesses)), address(next(guesses)), 429),
                    (lambda n: FAR % (10 + n, 2), FAR % (9, 10), elsewhere),
                    (lambda n: FAR % (10 + n, 3), site_address(1023, 1), elsewhere),
                ]
                for spending, where, reply in probes:
                    for _ in range(3 if reply == 429 else 1):
                        for attempt in range(16):
                            number = next(fresh)
                            spent = self.at(server, "SPENT%d" % number, spending(attempt))
                            refused = reply_of(lambda: spent.create_account("victim", password="spent"))
                            self.assertIn(refused, ("invalid credentials", 429))
                            if refused == 429 or reply != 429:
                                break
                        self.assertEqual(refused, 429 if reply == 429 else "invalid credentials")
                        answer = reply_of(lambda: self.at(server, "NEWPHONE%d" % number, where).create_account(
                            "victim", password="right"))
                        if answer == reply:
                            break
                    self.assertEqual(answer, reply, where)
                self.assertEqual(self.at(server, "OWNERPHONE", FAR % (9, 10)).create_account(
                    "victim", password="right").text, "ok")
                self.assertQuietLog(server)


if __name__ == "__main__":
    unittest.main()

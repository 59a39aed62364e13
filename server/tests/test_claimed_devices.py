"""Password guesses sent with a device id the account knows: the id of a
phone that once signed in to it (a former holder of a lent or sold phone),
or the owner's own phone's id from thousands of addresses. A known device's
wrong guesses are counted too, with a small budget and a growing wait, so
that few are checked; the owner's phone, at an address it signed in from,
still signs in every time; and a right password that is not checked is
told to try again later, never that it is wrong. Every password the
server hashes is counted. (On PostgreSQL: test_claimed_devices_on_postgres.)"""
import time
import unittest

from many_callers import FAR, Attack, ManyCallers, reply_of, setUpModule  # noqa: F401  (the module's set-up)
from support import FREE_TEXT, site_address

# What a device's wrong guesses may have checked in their first 30 s: the
# three free ones and the one that starts the wait, then one after each wait
# (5 s, then 10 s; the next after 20 s more).
CHECKED_IN_30_S = 6


class ClaimedDevices(ManyCallers):
    def test_a_phone_once_signed_in_guesses_no_more_than_its_budget(self):
        server = self.start()
        owner = self.at(server, "OWNERPHONE", FAR % (9, 9))
        self.assertEqual(owner.create_account("victim", password="right").text, "ok")
        lent = self.at(server, "LENTPHONE", FAR % (5, 5))
        self.assertEqual(lent.create_account("victim", password="right").text, "ok")
        # The phone comes back: the owner changes the password, and its
        # former holder makes an account of their own on it.
        self.assertEqual(owner.signed_tarvo("setaccountpassword", {"p": "changed"}, {"p": FREE_TEXT}).text, "ok")
        self.assertEqual(lent.create_account("theirs").text, "ok")
        hashed = server.hashes()
        with Attack(lambda n: lent.create_account("victim", password="wrong%d" % n), threads=4) as attack:
            time.sleep(8.0)
            # Meanwhile the owner's phone signs in, from where it made the
            # account; and the right password from the lent phone, unchecked
            # while its guesses wait, is not said to be wrong.
            mine = reply_of(lambda: owner.create_account("victim", password="changed"))
            theirs = reply_of(lambda: lent.create_account("victim", password="changed"))
        self.assertEqual((mine, theirs), ("ok", 429))
        self.assertLessEqual(server.hashes() - hashed - 1, CHECKED_IN_30_S)
        self.assertEqual(set(attack.replies), {"invalid credentials", 429})
        self.assertEqual(server.rows("SELECT COUNT(*) FROM devices WHERE device = 'LENTPHONE' AND user_id ="
                                     " (SELECT id FROM users WHERE handle = 'theirs')"), [(1,)])
        self.assertQuietLog(server)

    def test_guesses_claiming_the_owners_phone_from_many_addresses_leave_the_phone_in(self):
        claimers = [  # what, the address of the n-th guess
            ("2,000 IPv4 addresses", lambda n: FAR % (100 + n % 8, n // 8 % 250 + 1)),
            ("1,000 /48s", lambda n: site_address(n % 1000)),
        ]
        for what, address in claimers:
            with self.subTest(what):
                server = self.start()
                phone = self.at(server, "OWNERPHONE", FAR % (9, 9))
                self.assertEqual(phone.create_account("victim", password="right").text, "ok")
                # The phone signs in to another account: it is still the victim's.
                self.assertEqual(phone.create_account("second").text, "ok")
                hashed = server.hashes()
                with Attack(lambda n: self.at(server, "OWNERPHONE", address(n)).create_account(
                        "victim", password="wrong%d" % n)) as attack:
                    owner = []
                    for _ in range(8):
                        time.sleep(1.0)
                        owner.append(reply_of(lambda: phone.create_account("victim", password="right")))
                    # At an address it never signed in from, the phone waits
                    # with the guesses that claim it: told to try again later.
                    away = reply_of(lambda: self.at(server, "OWNERPHONE", FAR % (9, 12)).create_account(
                        "victim", password="right"))
                claimed = server.hashes() - hashed - owner.count("ok")
                self.assertEqual((owner, away), (["ok"] * 8, 429), what)
                self.assertLessEqual(claimed, CHECKED_IN_30_S, what)
                self.assertEqual(set(attack.replies), {"invalid credentials", 429}, what)
                self.assertQuietLog(server)



if __name__ == "__main__":
    unittest.main()

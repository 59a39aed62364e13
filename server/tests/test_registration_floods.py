"""Registrations with passwords sent as fast as they are answered, to fill
the password hashing queue: from the /64s of ten IPv6 /48s (a new /64 for
each registration) and from 2,000 IPv4 addresses. A /48 makes so many
accounts a day, as one address; and however many addresses register, the
sign-ins of devices an account knows have hashing places of their own, so
the owner's phone signs in every time. (On PostgreSQL:
test_registration_floods_on_postgres.)"""
import sys
import time
import unittest

from many_callers import FAR, Attack, ManyCallers, reply_of, setUpModule  # noqa: F401  (the module's set-up)
from support import PROJECT, site_address

sys.path.insert(0, PROJECT)
from server import guards  # noqa: E402


class RegistrationFloods(ManyCallers):
    def test_a_flood_of_registrations_keeps_no_known_device_out(self):
        floods = [  # what, the address of the n-th registration, the most accounts it may make
            ("10 /48s, a new /64 each time", lambda n: site_address(n % 10, n // 10 + 1),
             10 * guards.ACCOUNTS_PER_ADDRESS),
            ("2,000 IPv4 addresses", lambda n: FAR % (100 + n % 8, n // 8 % 250 + 1), None),
        ]
        for what, address, most in floods:
            with self.subTest(what):
                server = self.start()
                phone = self.at(server, "OWNERPHONE", FAR % (9, 9))
                self.assertEqual(phone.create_account("victim", password="right").text, "ok")
                self.assertEqual(phone.create_account("second").text, "ok")
                with Attack(lambda n: self.at(server, "F%d" % n, address(n)).create_account(
                        "flood%d" % n, password="pw%d" % n)):
                    owner = []
                    for _ in range(8):
                        time.sleep(1.0)
                        owner.append(reply_of(lambda: phone.create_account("victim", password="right")))
                self.assertEqual(owner, ["ok"] * 8, what)
                if most is not None:
                    self.assertLessEqual(server.count("users") - 2, most, what)
                self.assertQuietLog(server)



if __name__ == "__main__":
    unittest.main()

"""A neighbour (another /64 of the owner's IPv6 /48) signs in as many new
devices to their own account as a day allows; then the owner signs in a new
device there with the right password. New devices are counted per account,
which keeps the 16 devices it saw last: the owner's gets in. Where a limit
is reached, a right password unchecked is told to try again later, never
that it is wrong. Every password hashed is counted. (On PostgreSQL:
test_neighbours_on_postgres. The same behind one IPv4 address, whose
password attempts take half a minute: bench/server_attacks.py --only
neighbours.)"""
import sys
import unittest

from many_callers import FAR, SITE, ManyCallers, reply_of, setUpModule  # noqa: F401  (the module's set-up)
from support import PROJECT

sys.path.insert(0, PROJECT)
from server import guards  # noqa: E402


class Neighbours(ManyCallers):
    def test_a_neighbours_new_devices_leave_the_owners_new_device_in(self):
        server = self.start()
        self.assertEqual(self.at(server, "NEIGHBOUR", FAR % (31, 1)).create_account(
            "nextdoor", password="theirs").text, "ok")
        self.assertEqual(self.at(server, "OWNER", FAR % (31, 2)).create_account("mine", password="right").text, "ok")
        # The neighbour's new devices, each from another /64 of the owner's /48.
        for number in range(guards.NEW_DEVICES_PER_ACCOUNT):
            self.assertEqual(reply_of(lambda: self.at(server, "NEW%d" % number, SITE % (number + 1)).create_account(
                "nextdoor", password="theirs")), "ok", number)
        hashed = server.hashes()
        cases = [  # what, device, address, handle and password, reply, passwords checked
            ("the owner's new tablet in the /48", "OWNERTABLET", SITE % 0x100, "mine", "right", "ok", 1),
            # The neighbour's account has had its new devices of the day: one
            # more, even with the right password, is told to try again later,
            # unchecked.
            ("one more new device of the neighbour's", "ONEMORE", FAR % (32, 1), "nextdoor", "theirs", 429, 0),
            ("the neighbour's device signed in last", "NEW%d" % (guards.NEW_DEVICES_PER_ACCOUNT - 1), FAR % (32, 2),
             "nextdoor", "theirs", "ok", 1),
            ("the owner's tablet, now known, elsewhere", "OWNERTABLET", FAR % (32, 3), "mine", "right", "ok", 1),
        ]
        for what, device, where, handle, password, expected, checked in cases:
            self.assertEqual(reply_of(lambda: self.at(server, device, where).create_account(handle, password=password)),
                             expected, what)
            self.assertEqual(server.hashes() - hashed, checked, what)
            hashed = server.hashes()
        self.assertQuietLog(server)



if __name__ == "__main__":
    unittest.main()

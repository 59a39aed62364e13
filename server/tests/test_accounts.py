"""The account service: create, log in, handle for a device, password and
the third-party account, each signed with the maker-wide secret; the
devices an account keeps."""
import os
import sys
import unittest

from support import FREE_TEXT, ServerTest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
from server.account_devices import DEVICES_PER_ACCOUNT  # noqa: E402


class Accounts(ServerTest):
    def test_create_answers_each_outcome_the_client_names(self):
        alice = self.client("DEV1")
        cases = [  # handle, country, password, reply
            ("alice", "US", "", "ok"),
            ("ALICE", "US", "", "handle exists"),  # handles are unique whatever their case
            ("al ice", "US", "", "invalid handle"),
            ("a" * 31, "US", "", "invalid handle"),
            ("rock&roll", "US", "", "invalid handle"),  # free text arrives whole, escaped
            ("h=1", "US", "", "invalid handle"),
            ("alice", "US", "guess", "invalid credentials"),  # taken, and no password to claim it with
        ]
        for handle, country, password, expected in cases:
            self.assertEqual(alice.create_account(handle, country, password).text, expected, handle)
        self.assertEqual(self.server.count("users"), 1)

    def test_a_password_signs_another_device_into_its_handle(self):
        first = self.account("DEV1", "bob")
        self.assertEqual(first.signed_tarvo("setaccountpassword", {"p": "s3cret&=+/%"},
                                            {"p": FREE_TEXT}).text, "ok")
        second = self.client("DEV2")
        self.assertEqual(second.create_account("bob").text, "handle exists")
        self.assertEqual(second.create_account("bob", password="wrong").text, "invalid credentials")
        self.assertEqual(second.create_account("bob", password="s3cret&=+/%").text, "ok")
        self.assertEqual(second.signed_tarvo("isdeviceloggedin", {}).text, "bob")
        # The password is kept only as a salted digest.
        stored = self.server.rows("SELECT password FROM users")[0][0]
        self.assertTrue(stored.startswith("pbkdf2_sha256$"))
        self.assertNotIn("s3cret", stored)

    def test_login_and_handle_for_device(self):
        alice = self.account("DEV1", "alice")
        self.assertEqual(alice.login("alice").text, "ok")
        self.assertEqual(alice.login("mallory").text, "invalid credentials")
        self.assertEqual(alice.login("al&ice=1").text, "invalid credentials")
        stranger = self.client("DEV9")
        self.assertEqual(stranger.login("alice").text, "invalid credentials")
        self.assertEqual(stranger.signed_tarvo("isdeviceloggedin", {}).body, b"")
        self.assertEqual(stranger.signed_tarvo("setaccountpassword", {"p": "x"}, {"p": FREE_TEXT}).text, "no account")

    def signed_in(self, devices):
        """The handle each device is signed in to ("" for none)."""
        return [self.client(device).signed_tarvo("isdeviceloggedin", {}).text for device in devices]

    def test_an_account_keeps_the_devices_it_saw_last(self):
        phone = self.account("PHONE", "amy")
        self.assertEqual(phone.signed_tarvo("setaccountpassword", {"p": "pw"}, {"p": FREE_TEXT}).text, "ok")
        early = ["EARLY%d" % n for n in range(4)]
        late = ["LATE%d" % n for n in range(DEVICES_PER_ACCOUNT - 1)]
        for device in early:
            self.assertEqual(self.client(device).create_account("amy", password="pw").text, "ok")
        # The phone, signed in before them, sends the player's statistics:
        # the account has seen it since.
        self.assertEqual(phone.signed_app("syncuser", {"tokens": "4"}).status, 200)
        for device in late:
            self.assertEqual(self.client(device).create_account("amy", password="pw").text, "ok")
        # The devices seen least recently are signed out and forgotten.
        self.assertEqual(self.signed_in(["PHONE"] + late), ["amy"] * DEVICES_PER_ACCOUNT)
        self.assertEqual(self.signed_in(early), [""] * len(early))
        self.assertEqual(self.server.count("account_devices"), DEVICES_PER_ACCOUNT)
        self.assertEqual(self.server.count("devices"), DEVICES_PER_ACCOUNT)
        # One forgotten signs in again with the password, as a new device;
        # the phone is now the one seen least recently.
        self.assertEqual(self.client(early[0]).create_account("amy", password="pw").text, "ok")
        self.assertEqual(self.signed_in([early[0], "PHONE", late[0]]), ["amy", "", "amy"])

    def test_an_older_store_keeps_each_accounts_devices_made_last(self):
        self.account("PHONE", "amy")
        user_id = self.server.rows("SELECT id FROM users")[0][0]
        self.server.stop()
        # The store as the last version without the bound left it: more
        # devices signed in to the account than it keeps now.
        for statement in ("ALTER TABLE account_devices DROP COLUMN last_seen", "DROP INDEX performances_by_device",
                          "DROP INDEX session_stats_by_device", "DROP INDEX devices_unseen",
                          "DROP INDEX abuse_reports_by_time", "DROP INDEX events_by_time",
                          "ALTER TABLE devices DROP COLUMN last_seen", "UPDATE schema_version SET version = 5"):
            self.server.execute(statement)
        older = ["OLD%02d" % n for n in range(DEVICES_PER_ACCOUNT + 3)]
        for number, device in enumerate(older):
            self.server.execute("INSERT INTO devices (device, user_id, first_seen) VALUES (?, ?, ?)",
                                (device, user_id, 1000.0 + number))
            self.server.execute("INSERT INTO account_devices (user_id, device) VALUES (?, ?)", (user_id, device))
        self.server.start()
        # The phone's row is the newest.
        kept = ["PHONE"] + older[-(DEVICES_PER_ACCOUNT - 1):]
        dropped = older[:-(DEVICES_PER_ACCOUNT - 1)]
        self.assertEqual(self.signed_in(kept), ["amy"] * DEVICES_PER_ACCOUNT)
        self.assertEqual(self.signed_in(dropped), [""] * len(dropped))
        self.assertEqual(sorted(row[0] for row in self.server.rows("SELECT device FROM account_devices")),
                         sorted(kept))

    def test_third_party_account_keeps_the_name_not_the_password(self):
        client = self.client("DEV1")
        reply = client.signed_tarvo("updatetwitterinfo", {"username": "petal&fan", "password": "pw=1"},
                                    {"username": FREE_TEXT, "password": FREE_TEXT})
        self.assertEqual(reply.text, "ok")
        self.assertEqual(self.server.rows("SELECT twitter_user FROM devices")[0][0], "petal&fan")
        everything = " ".join(str(row) for row in self.server.rows("SELECT * FROM devices"))
        self.assertNotIn("pw=1", everything)


if __name__ == "__main__":
    unittest.main()

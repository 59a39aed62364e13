"""The account service: create, log in, handle for a device, password and
the third-party account, each signed with the maker-wide secret."""
import unittest

from support import ServerTest


class Accounts(ServerTest):
    def test_create_answers_each_outcome_the_client_names(self):
        alice = self.client("DEV1")
        cases = [  # handle, country, password, reply
            ("alice", "US", "", "ok"),
            ("ALICE", "US", "", "handle exists"),  # handles are unique whatever their case
            ("al ice", "US", "", "invalid handle"),
            ("a" * 31, "US", "", "invalid handle"),
            ("alice", "US", "guess", "invalid credentials"),  # taken, and no password to claim it with
        ]
        for handle, country, password, expected in cases:
            self.assertEqual(alice.create_account(handle, country, password).text, expected, handle)
        self.assertEqual(self.server.count("users"), 1)

    def test_a_password_signs_another_device_into_its_handle(self):
        first = self.account("DEV1", "bob")
        self.assertEqual(first.signed_tarvo("setaccountpassword", {"p": "s3cret&=+/%"},
                                            {"p": "=+/%&"}).text, "ok")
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
        self.assertEqual(alice.signed_tarvo("loginwithhandle", {"h": "alice"}).text, "ok")
        self.assertEqual(alice.signed_tarvo("loginwithhandle", {"h": "mallory"}).text, "invalid credentials")
        stranger = self.client("DEV9")
        self.assertEqual(stranger.signed_tarvo("loginwithhandle", {"h": "alice"}).text, "invalid credentials")
        self.assertEqual(stranger.signed_tarvo("isdeviceloggedin", {}).body, b"")
        self.assertEqual(stranger.signed_tarvo("setaccountpassword", {"p": "x"}, {"p": "=+/%&"}).text, "no account")

    def test_third_party_account_keeps_the_name_not_the_password(self):
        client = self.client("DEV1")
        reply = client.signed_tarvo("updatetwitterinfo", {"username": "petal&fan", "password": "pw=1"},
                                    {"username": "=+/%&", "password": "=+/%&"})
        self.assertEqual(reply.text, "ok")
        self.assertEqual(self.server.rows("SELECT twitter_user FROM devices")[0][0], "petal&fan")
        everything = " ".join(str(row) for row in self.server.rows("SELECT * FROM devices"))
        self.assertNotIn("pw=1", everything)


if __name__ == "__main__":
    unittest.main()

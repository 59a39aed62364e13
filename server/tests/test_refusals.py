"""Requests the server refuses, with the failure the client expects (any
status but 200) and nothing stored: bad or missing signatures, oversized
bodies, wrong types, unknown verbs and replays."""
import base64
import unittest

from support import APP_SECRET, FREE_TEXT, TARVO_SECRET, ServerTest, device_form, hash_form, snippet

TABLES = ("users", "devices", "session_stats", "performances", "achievements", "judging_sessions", "events",
          "abuse_reports")


class Refusals(ServerTest):
    def assertNothingStored(self):
        for table in TABLES:
            self.assertEqual(self.server.count(table), 0, table)

    def upload_fields(self, **changes):
        fields = {"device": "DEV1", "latitude": "0.000000", "longitude": "0.000000", "track": "1",
                  "performance": base64.b64encode(snippet(1)).decode()}
        fields.update(changes)
        return fields

    def test_signatures(self):
        fields = self.upload_fields()
        good = hash_form(fields, APP_SECRET, {"performance": "=+/"})
        cases = [  # name, verb path, body
            ("unsigned", "/psl/uploadperformance/", good.rsplit("&d=", 1)[0]),
            ("other secret", "/psl/uploadperformance/", hash_form(fields, TARVO_SECRET, {"performance": "=+/"})),
            ("changed value", "/psl/uploadperformance/", good.replace("track=1", "track=2")),
            ("signature not last", "/psl/uploadperformance/", good.replace("&d=", "&x=1&d=")),
            ("upper-case hash", "/psl/uploadperformance/", good[:-40] + good[-40:].upper()),
            ("app secret on accounts", "/tarvo/accountsetupwithhandle/",
             hash_form({"h": "eve", "c": "US", "p": "", "device": "DEV1"}, APP_SECRET)),
            ("device form signed as hash form", "/psl/sessionstats/",
             "device=DEV1&" + hash_form({"a": "1"}, APP_SECRET)),
            ("stats with another device", "/psl/sessionstats/",
             device_form({"a": "1"}, "DEV1", APP_SECRET).replace("device=DEV1", "device=DEV2")),
            ("achievements unsigned", "/psl/syncachievements/", "achievements=1:1&device=DEV1"),
        ]
        for name, path, body in cases:
            verb = path.split("/")[2]
            call = self.server.tarvo if path.startswith("/tarvo") else self.server.app
            self.assertEqual(call(verb, body).status, 403, name)
        self.assertNothingStored()

    def test_malformed_bodies_and_wrong_types(self):
        client = self.client("DEV1")
        cases = [  # name, verb, body, status
            ("not base64", "uploadperformance", self.upload_fields(performance="@@@@"), 400),
            ("snippet too short", "uploadperformance",
             self.upload_fields(performance=base64.b64encode(b"short").decode()), 400),
            ("track not a number", "uploadperformance", self.upload_fields(track="one"), 400),
            ("negative track", "uploadperformance", self.upload_fields(track="-1"), 400),
            ("latitude out of range", "uploadperformance", self.upload_fields(latitude="91.0"), 400),
            ("extra field", "uploadperformance", self.upload_fields(extra="1"), 400),
            ("flag out of range", "alertsettings", {"device": "DEV1", "email": "", "autotweet": "2",
                                                     "automail": "0"}, 400),
            ("stats text for a number", "syncuser", {"device": "DEV1", "tokens": "many"}, 400),
            ("unknown stats key", "syncuser", {"device": "DEV1", "gold": "1"}, 400),
            ("achievement not completed", "syncachievements", {"device": "DEV1", "achievements": "3:0\n"}, 400),
            ("bad device", "syncachievements", {"device": "DEV 1", "achievements": ""}, 400),
        ]
        for name, verb, fields, status in cases:
            body = hash_form(fields, APP_SECRET, {"performance": "=+/"} if "performance" in fields else None)
            self.assertEqual(self.server.app(verb, body).status, status, name)
        plain = [  # name, verb, body
            ("missing song id", "getsongbyid", "device=DEV1"),
            ("song id not a number", "getsongbyid", "device=DEV1&songid=x"),
            ("song id too large", "getsongbyid", "device=DEV1&songid=99999999999"),
            ("duplicate field", "getsongbyid", "device=DEV1&songid=1&songid=2"),
            ("field without value", "newsongs", "device"),
            ("empty body", "newsongs", ""),
            ("not UTF-8", "newsongs", b"device=\xff"),
            ("escaped text not UTF-8", "searchsongs", "device=DEV1&query=%FF"),
        ]
        for name, verb, body in plain:
            self.assertEqual(self.server.app(verb, body).status, 400, name)
        self.assertEqual(client.create_account("eve", country="usa").status, 400)
        self.assertNothingStored()

    def test_unknown_verbs_and_methods(self):
        self.assertEqual(self.server.app("dropeverything", "device=DEV1").status, 404)
        self.assertEqual(self.server.tarvo("getsongbyid", "device=DEV1&songid=1").status, 404)
        self.assertEqual(self.server.judging("getsongbyid", "device=DEV1&songid=1").status, 404)
        self.assertNothingStored()

    def test_oversized_bodies(self):
        self.assertEqual(self.server.app("newsongs", "device=DEV1&" + "x" * 70000 + "=1").status, 413)
        huge = snippet(1, frames=160000)  # above the 1 MiB a recording can reach
        body = hash_form(self.upload_fields(performance=base64.b64encode(huge).decode()), APP_SECRET,
                         {"performance": "=+/"})
        self.assertEqual(self.server.app("uploadperformance", body).status, 413)
        self.assertEqual(self.server.judging("session_update", "DEV1\n" * 20000).status, 413)
        self.assertNothingStored()

    def test_an_upload_of_a_song_that_does_not_exist_is_refused(self):
        self.assertEqual(self.client("DEV1").upload(snippet(1), track=99).status, 404)
        self.assertNothingStored()

    def test_replayed_uploads_store_nothing_more(self):
        client = self.client("DEV1")
        first = client.upload(snippet(9))
        again = client.upload(snippet(9))
        # The repeat (a client retrying after a lost reply, or a replay) gets the
        # id the upload was given; no second performance is stored.
        self.assertEqual((first.status, again.status, again.text), (200, 200, first.text))
        self.assertEqual(self.server.count("performances"), 1)
        stats = device_form({"launch_time": "1.000000"}, "DEV1", APP_SECRET)
        self.assertEqual([self.server.app("sessionstats", stats).status for _ in range(2)], [200, 200])
        self.assertEqual(self.server.count("session_stats"), 1)

    def test_replayed_state_changes_are_refused(self):
        client = self.account("DEV1", "alice")
        rows = self.server.rows
        cases = [  # verb, request setting a value, the stored state
            ("alertsettings", lambda value: client.signed_app(
                "alertsettings", {"email": value + "@example.org", "autotweet": "0", "automail": "1"}),
             lambda: rows("SELECT email FROM devices")),
            ("syncuser", lambda value: client.signed_app("syncuser", {"tokens": str(len(value))}),
             lambda: rows("SELECT client_stats FROM users")),
            ("setaccountpassword", lambda value: client.signed_tarvo("setaccountpassword", {"p": value},
                                                                     {"p": FREE_TEXT}),
             lambda: rows("SELECT password FROM users")),
            ("updatetwitterinfo", lambda value: client.signed_tarvo(
                "updatetwitterinfo", {"username": value, "password": ""}, {"username": FREE_TEXT}),
             lambda: rows("SELECT twitter_user FROM devices")),
        ]
        for verb, send, state in cases:
            self.assertEqual(send("old").status, 200, verb)
            # Sent again at once (a reply lost on the way): still the latest, taken.
            self.assertEqual(send("old").status, 200, verb)
            self.assertEqual(send("newer").status, 200, verb)
            now = state()
            self.assertEqual(send("old").status, 409, verb)
            self.assertEqual(state(), now, verb)
        # A captured sign-in would take the device back to an account it left.
        self.assertEqual(client.create_account("bob").text, "ok")
        self.assertEqual(client.create_account("alice", password="newer").text, "ok")
        self.assertEqual(client.create_account("carol").text, "ok")
        self.assertEqual(client.create_account("alice", password="newer").status, 409)
        self.assertEqual(client.signed_tarvo("isdeviceloggedin", {}).text, "carol")


if __name__ == "__main__":
    unittest.main()

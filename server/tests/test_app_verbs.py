"""The application server, request by request: the client's request in,
the reply form the client parses out."""
import base64
import http.client
import os
import plistlib
import subprocess
import sys
import tempfile
import time
import unittest

from support import FREE_TEXT, PROJECT, Client, ServerProcess, ServerTest, device_form, APP_SECRET, snippet


def objects(reply):
    return plistlib.loads(reply.body)["objects"]


class SettingsAndContent(ServerTest):
    def test_config_plist_carries_the_nine_settings_and_the_judging_address(self):
        reply = self.client("DEV1").plain("getconfigplist")
        self.assertEqual(reply.status, 200)
        prefs = plistlib.loads(reply.body)
        self.assertEqual(prefs["judgingServerUrl"], "http://127.0.0.1:%d" % self.server.judging_port)
        self.assertEqual((prefs["tokensToPerform"], prefs["tokenPracticeNeeded"], prefs["serverEventPollTime"]),
                         (1, 5, 20))
        self.assertEqual(len(prefs), 9)
        self.assertNotIn("http", self.client("DEV1").plain("getpreferences").text)

    def test_the_judging_address_is_one_the_clients_can_reach(self):
        """Listening on every address, the address each request came to;
        with a public host, that host."""
        cases = ((["--host", "0.0.0.0"], "127.0.0.1"),
                 (["--host", "0.0.0.0", "--public-host", "petal.example"], "petal.example"))
        for extra, host in cases:
            with tempfile.TemporaryDirectory() as data:
                server = ServerProcess(data, extra=extra).start()
                try:
                    prefs = plistlib.loads(Client(server, "DEV1").plain("getconfigplist").body)
                finally:
                    server.stop()
            self.assertEqual(prefs["judgingServerUrl"], "http://%s:%d" % (host, server.judging_port), extra)

    def test_content_requests(self):
        client = self.client("DEV1")
        motd = client.plain("motd", "affiliation=0&appid=6").text
        self.assertEqual(motd, "###TITLE###Hi###BODY###New songs###URL###http://example.invalid/?###ID###7"
                               "###OK_B###Go###CANCEL_B###Later###")
        self.assertEqual(client.plain("infotext", "affiliation=0&appid=6").text, "Welcome to the Arena")
        splash = client.plain("splashscreen", "affiliation=0&appid=6&lasttime=0.000000")
        self.assertTrue(splash.body.startswith(b"\x89PNG"))
        # Nothing newer than the image the client has.
        later = client.plain("splashscreen", "affiliation=0&appid=6&lasttime=99999999999.000000")
        self.assertEqual((later.status, later.body), (200, b""))
        rich = client.plain("getRichContent", "appid=6&contentID=infoAddID").text.split("\n")
        self.assertEqual(rich, ["one", "two", "three", "/info/add.png"])
        self.assertEqual(self.server.app("getFile", "path=/info/add.png").body, b"addimage")

    def page(self, path):
        """The page at `path` as a browser fetches it: status, type, text."""
        connection = http.client.HTTPConnection("127.0.0.1", self.server.port, timeout=30)
        try:
            connection.request("GET", path)
            reply = connection.getresponse()
            return reply.status, reply.getheader("Content-Type"), reply.read().decode("utf-8")
        finally:
            connection.close()

    def test_the_pages_the_application_opens_in_the_browser(self):
        """The addresses the application opens: the redirect base (this
        server) and the help menu's video tutorial, or the page of one of
        the maker's products that a "Get" button of More from Tarvo opens."""
        cases = (("/psl/tutorialvideo", "<title>Petal Slidehorn: video tutorial</title>",
                  "further down plays higher notes"),
                 ("/psl/referral/composer", "<title>Slidehorn Composer from Tarvo</title>",
                  "Write melodies for the Slidehorn"),
                 ("/psl/referral/chimes", "<title>Petal Chimes from Tarvo</title>", "ring as you breathe"),
                 ("/psl/referral/tuner", "<title>Tarvo Tuner from Tarvo</title>", "shows every cent"),
                 ("/psl/referral/beatgarden", "<title>Beat Garden from Tarvo</title>", "seeds of sound"),
                 ("/psl/referral/loopkite", "<title>Loop Kite from Tarvo</title>", "tilting and tapping"))
        for path, title, words in cases:
            status, kind, page = self.page(path)
            self.assertEqual((status, kind), (200, "text/html; charset=utf-8"), path)
            self.assertIn(title, page, path)
            self.assertIn(words, page, path)
        self.assertEqual(self.page("/psl/referral/nosuch")[0], 404)

    def test_content_names_never_reach_the_file_system(self):
        for path in ("../content.json", "/etc/passwd", "splash.png", "content.json"):
            self.assertEqual(self.server.app("getFile", "path=" + path).status, 404, path)
        self.assertEqual(self.client("D").plain("getRichContent", "appid=6&contentID=../x").status, 400)


class SongsAndLists(ServerTest):
    def test_song_lists_hold_published_songs_with_their_metadata(self):
        client = self.client("DEV1")
        new = objects(client.plain("newsongs"))
        self.assertEqual([song["objID"] for song in new], [2, 1])
        song = new[1]
        self.assertEqual((song["name"], song["artist"], song["creatorHandle"], song["genre"], song["genreName"],
                          song["difficulty"], song["published"], song["publishDate"]),
                         ("Morning Reed", "Tarvo Band", "reedwriter", 2, "Folk", "easy", 1, "2009-03-01"))
        self.assertEqual(new[0]["creatorHandle"], "glider")
        self.assertEqual(sorted(song["objID"] for song in objects(client.plain("topratedsongs"))), [1, 2])
        self.assertEqual(objects(client.plain("mysongs")), [])

    def test_the_songs_that_come_with_the_game_list_their_creator(self):
        """The catalogue as the song generator writes it, which the server
        seeds from when it is given none."""
        with tempfile.TemporaryDirectory() as catalogue, tempfile.TemporaryDirectory() as data:
            subprocess.run([sys.executable, os.path.join(PROJECT, "generator", "songs", "make_songs.py"), catalogue],
                           check=True)
            server = ServerProcess(data, catalogue=catalogue).start()
            try:
                songs = objects(Client(server, "DEV1").plain("newsongs"))
            finally:
                server.stop()
        self.assertEqual(len(songs), 8)
        self.assertEqual({song["creatorHandle"] for song in songs}, {"Tarvo"})

    def test_search_takes_escaped_terms_and_matches_literally(self):
        client = self.client("DEV1")
        self.assertEqual([s["objID"] for s in objects(client.plain("searchsongs", "query=slide%20%26"))], [2])
        self.assertEqual([s["objID"] for s in objects(client.plain("searchsongs", "query=tarvo"))], [1])
        # Wildcards of the query language are plain characters here.
        self.assertEqual(objects(client.plain("searchsongs", "query=%25")), [])
        self.assertEqual(objects(client.plain("searchsongs", "query=Unreleased")), [])

    def test_song_download_by_id_counts_downloads(self):
        client = self.client("DEV1")
        reply = client.plain("getsongbyid", "songid=1")
        self.assertEqual(reply.status, 200)
        with open(self.server.catalogue + "/prod-song1.txt") as f:
            self.assertEqual(reply.text, f.read())
        self.assertEqual(client.plain("getsongbyid", "songid=3").status, 404)  # not published
        self.assertEqual(client.plain("getsongbyid", "songid=99").status, 404)
        # Counted beside the download, not before its reply.
        deadline = time.monotonic() + 30
        while self.server.rows("SELECT downloads FROM songs WHERE id = 1") != [(1,)]:
            self.assertLess(time.monotonic(), deadline)
            time.sleep(0.02)
        self.assertEqual(objects(client.plain("newsongs"))[1]["downloads"], 1)

    def test_performance_upload_download_and_lists(self):
        client = self.account("DEV1", "alice")
        recording = snippet(5)
        reply = client.upload(recording, track=2, latitude="37.500000", longitude="-122.250000")
        self.assertEqual(reply.status, 200)
        performance_id = int(reply.text)
        downloaded = client.plain("getperformance", "performance=%d" % performance_id)
        self.assertEqual(base64.b64decode(downloaded.text), recording)
        self.assertEqual(client.plain("getperformance", "performance=999").status, 404)
        mine = objects(client.plain("myperformances"))
        self.assertEqual((mine[0]["objID"], mine[0]["song"], mine[0]["name"], mine[0]["performerName"]),
                         (performance_id, 2, "Slide & Glide", "alice"))
        self.assertEqual([p["objID"] for p in objects(client.plain("newperformances"))], [performance_id])
        self.assertEqual(objects(client.plain("performancesforuser", "u=%d" % mine[0]["performer"]))[0]["objID"],
                         performance_id)
        # Not judged yet: in no rating list.
        self.assertEqual(objects(client.plain("topratedperformances")), [])
        self.assertEqual(objects(client.plain("worldrankingsdebacles")), [])

    def test_lists_of_a_device_without_account_are_empty(self):
        client = self.client("NOBODY")
        for verb in ("myperformances", "myjudgingsessions", "mysongs"):
            self.assertEqual(objects(client.plain(verb)), [], verb)
        self.assertEqual(objects(client.plain("mynotifications", "timestamp=0")), [])
        self.assertEqual(client.plain("myupdates", "timestamp=0").text, "0\n")


class SignedUploads(ServerTest):
    def test_session_statistics_in_the_device_form_are_stored(self):
        body = device_form({"model": "Desktop", "app_launches": "3", "previewed_songs": "1,2"}, "DEV1", APP_SECRET)
        self.assertEqual(self.server.app("sessionstats", body).text, "ok")
        rows = self.server.rows("SELECT device, record FROM session_stats")
        self.assertEqual(rows[0][0], "DEV1")
        self.assertIn('"previewed_songs": "1,2"', rows[0][1])

    def test_user_statistics_keep_client_counts_and_answer_the_server_record(self):
        client = self.account("DEV1", "alice", "SE")
        reply = client.signed_app("syncuser", {"tokens": "7", "performances": "40", "alignmentValue": "50",
                                               "name": "alice", "playerARJudges": "2"})
        record = plistlib.loads(reply.body)
        self.assertEqual((record["name"], record["countryCode"], record["performances"]), ("alice", "SE", 0))
        self.assertEqual(record["performerLevelDescription"], "Novice")
        self.assertNotIn("tokens", record)
        stored = self.server.rows("SELECT client_stats FROM users")[0][0]
        self.assertIn('"tokens": 7', stored)
        self.assertNotIn("performances", stored)
        # The texts the server sent travel back escaped; "&" and "=" in them keep the form whole.
        reply = client.signed_app("syncuser", {"tokens": "7", "name": "alice", "countryCode": "SE",
                                               "performerLevelDescription": "Rock & Roll = 100%",
                                               "judgeLevelDescription": "a+b/c"},
                                  {key: FREE_TEXT for key in ("name", "countryCode", "performerLevelDescription",
                                                              "judgeLevelDescription")})
        self.assertEqual(reply.status, 200)
        self.assertEqual(plistlib.loads(reply.body)["performerLevelDescription"], "Novice")
        # Without an account there is nothing to answer, and the counts are kept by device.
        self.assertEqual(self.client("DEV2").signed_app("syncuser", {"tokens": "4"}).body, b"")

    def test_achievements_come_back_with_every_completed_one(self):
        client = self.client("DEV1")
        self.assertEqual(client.signed_app("syncachievements", {"achievements": "1:1\n4:1\n"}).text, "1:1\n4:1\n")
        self.assertEqual(client.signed_app("syncachievements", {"achievements": "2:1\n"}).text, "1:1\n2:1\n4:1\n")

    def test_alert_settings_and_hearts_and_abuse(self):
        client = self.client("DEV1")
        reply = client.signed_app("alertsettings", {"email": "a@b.example", "autotweet": "1", "automail": "0"})
        self.assertEqual(reply.text, "ok")
        self.assertEqual(self.server.rows("SELECT email, autotweet, automail FROM devices")[0],
                         ("a@b.example", 1, 0))
        # An address is free text: it comes escaped, and arrives whole.
        reply = client.signed_app("alertsettings", {"email": "a+b&c=d@e.example", "autotweet": "0", "automail": "1"},
                                  {"email": FREE_TEXT})
        self.assertEqual(reply.text, "ok")
        self.assertEqual(self.server.rows("SELECT email, autotweet, automail FROM devices")[0],
                         ("a+b&c=d@e.example", 0, 1))
        self.assertEqual(client.plain("abuse", "handle=bob&session=AB12CD34").text, "ok")
        # A handle is free text: it comes escaped, and arrives whole.
        self.assertEqual(client.plain("abuse", "handle=rock%26roll%3D1&session=AB12CD34").text, "ok")
        self.assertEqual([row[0] for row in self.server.rows("SELECT handle FROM abuse_reports ORDER BY id")],
                         ["bob", "rock&roll=1"])
        self.assertEqual(client.plain("heart", "session=NOSUCH").status, 404)

    def test_a_reported_handle_arrives_escaped(self):
        # The client escapes the handle it was sent, so "&" and "=" cannot add fields.
        reply = self.client("DEV1").plain("abuse", "handle=a%26b%3Dc%C3%A9&session=AB12CD34")
        self.assertEqual(reply.text, "ok")
        self.assertEqual(self.server.rows("SELECT handle, short_id FROM abuse_reports"), [("a&b=c\u00e9", "AB12CD34")])


if __name__ == "__main__":
    unittest.main()

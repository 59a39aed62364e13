"""The judging server: a performer and three judges through a whole session
as the clients run it, and the Arena's timing rules on a manual clock."""
import os
import sys
import unittest

from support import ServerTest, snippet

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
from server import judging  # noqa: E402

WHERE = "37.000000:-122.000000"


class ArenaOverHttp(ServerTest):
    def seat_everyone(self):
        """A performer with an uploaded performance and three judges, seated."""
        performer = self.account("PERF", "piper", "SE")
        performance = int(performer.upload(snippet(1), track=2).text)
        judges = [self.account("J%d" % i, "judge%d" % i, "FR") for i in range(3)]
        waiting = performer.judge("performer_start", performance, 2, WHERE)
        self.assertEqual((waiting.status, waiting.text), (404, "\n0"))
        for number, judge in enumerate(judges[:2]):
            reply = judge.judge("judge_start", WHERE)
            self.assertEqual((reply.status, reply.text), (404, "\n%d" % (number + 1)))
        session = judges[2].judge("judge_start", WHERE)
        self.assertEqual(session.status, 200)
        # Everyone else learns the session id on their next start request.
        for client in [performer] + judges[:2]:
            verb = "performer_start" if client is performer else "judge_start"
            args = (performance, 2, WHERE) if client is performer else (WHERE,)
            self.assertEqual(client.judge(verb, *args).text, session.text)
        return performer, judges, performance, session.text

    def test_a_whole_session_from_start_to_observation(self):
        performer, judges, performance, session = self.seat_everyone()
        init = judges[0].judge("session_init", session).text.split("\n")
        self.assertEqual(init[-1], "")
        performer_line = init[0].split("\t")
        self.assertEqual(performer_line[:3] + performer_line[5:8],
                         ["piper", "SE", "Novice", str(performance), "2", "Slide & Glide"])
        self.assertEqual(len(performer_line[8]), 8)  # the short session id
        self.assertEqual([line.split("\t")[0] for line in init[1:4]], ["judge0", "judge1", "judge2"])
        self.assertEqual(init[1].split("\t")[1:4], ["FR", "Rookie", "50"])
        for client in [performer] + judges:
            self.assertEqual(client.judge("session_readycheck", session).status, 200)

        update = judges[1].judge("session_update", session, "1.500000", 3, "bravo").text
        self.assertEqual(update, "judge0\t100\t\njudge1\t3\tbravo\njudge2\t100\t\n")
        performer.judge("session_update", session, "2.000000", 0, "")

        self.assertEqual(performer.judge("session_finalize", session, 0, "").status, 404)  # judges still scoring
        self.assertEqual(judges[0].judge("session_finalize", session, 9, "lovely").status, 404)
        self.assertEqual(judges[1].judge("session_finalize", session, 8, "").status, 404)
        final = judges[2].judge("session_finalize", session, 10, "perfect")
        self.assertEqual(final.text, "judge0\t9\tlovely\njudge1\t8\t\njudge2\t10\tperfect\n")
        self.assertEqual(performer.judge("session_finalize", session, 0, "").text, final.text)
        for client in [performer] + judges:
            self.assertEqual(client.judge("session_close", session, 0).text, "ok")

        # Stored: the performance's rating, the players' counts, the lists.
        listed = self.client("ANY").plain("topratedperformances")
        self.assertIn(b"<real>9.0</real>", listed.body)
        stats = performer.signed_app("syncuser", {})
        self.assertIn(b"<key>performances</key>\n\t<integer>1</integer>", stats.body)
        self.assertEqual(performer.signed_app("syncachievements", {"achievements": ""}).text, "8:1\n")
        # The performer watched to the end: no event waits for them.
        self.assertEqual(performer.judge("app_notify", "").text, "")

        observed = self.client("ANY").plain("observe").text.split("\n\n")
        self.assertEqual(len(observed), 4)
        head = observed[0].split("\n")
        self.assertEqual(head[0].split("\t")[1:3], ["piper", "SE"])
        self.assertEqual(head[2].split("\t")[1], "judge1")
        self.assertEqual(head[2].split("\t")[7:9], ["8", ""])
        self.assertEqual(observed[2], "1.500000\tjudge1\t3\tbravo")
        self.assertEqual(observed[1], "")

    def test_a_performer_who_left_hears_of_the_judging(self):
        performer, judges, _, session = self.seat_everyone()
        self.assertEqual(performer.judge("performer_cancel").text, "ok")
        self.assertEqual(performer.judge("app_notify", "alert me").text, "")
        for score, judge in zip((3, 4, 5), judges):
            judge.judge("session_finalize", session, score, "")
        stored = self.server.rows("SELECT id FROM judging_sessions")[0][0]
        self.assertEqual(performer.judge("app_notify", "alert me").text, "2\t%d\n" % stored)
        self.assertEqual(performer.judge("app_notify", "").text, "")  # told once
        self.assertEqual(performer.judge("session_update", session, "1.0", 0, "").status, 404)

    def test_a_session_every_judge_left_keeps_nothing(self):
        performer, judges, _, session = self.seat_everyone()
        for judge in judges:
            self.assertEqual(judge.judge("judge_cancel").text, "ok")
        final = performer.judge("session_finalize", session, 0, "")
        self.assertEqual((final.status, final.text), (200, ""))
        self.assertEqual(self.server.count("judging_sessions"), 0)
        self.assertEqual(performer.judge("app_notify", "").text, "")

    def test_judges_needed_is_announced_to_idle_players(self):
        performer = self.account("PERF", "piper")
        performance = int(performer.upload(snippet(2)).text)
        performer.judge("performer_start", performance, 1, WHERE)
        self.assertEqual(self.client("IDLE").judge("app_notify", "").text, "1\t3\n")
        self.account("J0", "judge0").judge("judge_start", WHERE)
        self.assertEqual(self.client("IDLE").judge("app_notify", "").text, "1\t2\n")

    def test_refusals(self):
        performer = self.account("PERF", "piper")
        performance = int(performer.upload(snippet(3)).text)
        cases = [  # client, verb, lines, status
            (self.client("NOACCOUNT"), "judge_start", (WHERE,), 403),
            (self.account("OTHER", "other"), "performer_start", (performance, 1, WHERE), 404),  # not theirs
            (performer, "performer_start", (performance, 1, "north"), 400),
            (performer, "session_init", ("nosuchsession",), 404),
            (performer, "app_notify", ("shout",), 400),
        ]
        for client, verb, lines, status in cases:
            self.assertEqual(client.judge(verb, *lines).status, status, (verb, lines))
        self.assertEqual(self.server.judging("judge_start", "PERF\n" + WHERE).status, 400)  # last line unended
        self.assertEqual(self.server.judging("no_such_verb", "PERF\n").status, 404)


class ManualClock:
    def __init__(self):
        self.now = 1000.0

    def __call__(self):
        return self.now


def player(number):
    return {"user_id": number, "handle": "p%d" % number, "country": "US", "level": "Novice", "alignment": 50}


class ArenaTiming(unittest.TestCase):
    def setUp(self):
        self.clock = ManualClock()
        self.arena = judging.Arena(self.clock)

    def seat(self):
        self.arena.performer_start("P", player(1), 0.0, 0.0, {"id": 5, "song_id": 1, "song_name": "s"})
        for number in range(3):
            session_id = self.arena.judge_start("J%d" % number, player(10 + number), 0.0, 0.0)
        return self.arena.sessions[session_id]

    def test_waiting_players_who_stop_asking_are_dropped(self):
        self.arena.judge_start("J0", player(10), 0.0, 0.0)
        self.clock.now += judging.WAITING_TIMEOUT + 1
        self.arena.judge_start("J1", player(11), 0.0, 0.0)
        self.assertEqual(self.arena.judges_waiting(), 1)

    def test_one_player_cannot_judge_their_own_performance(self):
        self.arena.performer_start("P", player(1), 0.0, 0.0, {"id": 5, "song_id": 1, "song_name": "s"})
        for device, number in (("J0", 1), ("J1", 10), ("J2", 11)):
            self.assertIsNone(self.arena.judge_start(device, player(number), 0.0, 0.0))
        self.assertIsNotNone(self.arena.judge_start("J3", player(12), 0.0, 0.0))

    def test_a_silent_judge_no_longer_holds_up_the_scores(self):
        session = self.seat()
        for number in range(2):
            _, seat = self.arena.seat_for("J%d" % number, session.id)
            self.arena.finalize(session, seat, 7, "")
        self.assertEqual(self.arena.sessions_to_store(), [])
        self.clock.now += judging.SILENCE_TIMEOUT / 2
        for number in range(2):
            self.arena.seat_for("J%d" % number, session.id)
        self.clock.now += judging.SILENCE_TIMEOUT / 2 + 1
        self.arena.sweep()
        self.assertEqual(self.arena.sessions_to_store(), [session])
        record = judging.finished_record(session)
        self.assertEqual([judge["score"] for judge in record["judges"]], [7, 7, None])

    def test_ended_sessions_are_forgotten(self):
        session = self.seat()
        for device in ("P", "J0", "J1", "J2"):
            _, seat = self.arena.seat_for(device, session.id)
            self.arena.close(session, seat)
        self.clock.now += judging.ENDED_KEPT + 1
        self.arena.sweep()
        self.assertEqual((self.arena.sessions, self.arena.seated), ({}, {}))


if __name__ == "__main__":
    unittest.main()

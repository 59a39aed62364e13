"""The judging server: a performer and three judges through a whole session
as the clients run it, and the Arena's timing rules on a manual clock."""
import asyncio
import functools
import os
import plistlib
import sys
import tempfile
import unittest
from typing import Dict, Set

from support import ServerTest, snippet

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
from server import judging  # noqa: E402
from server.arena import Arena, NotSeated  # noqa: E402
from server.open_store import open_store, run  # noqa: E402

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
        # Scored 9, 8 and 10 of 10: listed as four and a half of five stars.
        listed = plistlib.loads(self.client("ANY").plain("topratedperformances").body)["objects"]
        self.assertEqual(listed[0]["rating"], 4.5)
        sessions = self.client("ANY").plain("judgingsessionsforperformance", "p=%d" % performance)
        self.assertEqual(plistlib.loads(sessions.body)["objects"][0]["rating"], 4.5)
        stats = performer.signed_app("syncuser", {})
        self.assertIn(b"<key>performances</key>\n\t<integer>1</integer>", stats.body)
        self.assertEqual(performer.signed_app("syncachievements", {"achievements": ""}).text, "8:1\n")
        # The performer watched to the end: no event waits for them.
        self.assertEqual(performer.judge("app_notify", "").text, "")

        # The head paragraph, then each judge's events, every event line
        # ended by its line feed: judge1's single reaction is a whole line.
        head, events = self.client("ANY").plain("observe").text.split("\n\n", 1)
        head = head.split("\n")
        self.assertEqual(len(head), 4)
        self.assertEqual(head[0].split("\t")[1:3], ["piper", "SE"])
        self.assertEqual(head[2].split("\t")[1], "judge1")
        self.assertEqual(head[2].split("\t")[7:9], ["8", ""])
        self.assertEqual(events, "\n\n" + "1.500000\tjudge1\t3\tbravo\n" + "\n\n")

    def test_a_live_session_goes_on_over_a_restart_of_the_server(self):
        # (No live updates: a seat that has sent one is gone after 12 s of
        # silence, which a restart on a loaded machine may take.)
        performer, judges, _, session = self.seat_everyone()
        self.assertEqual(judges[1].judge("session_finalize", session, 7, "kept").text, "waiting for the judges")
        self.server.kill()
        self.server.start()
        self.assertEqual(judges[0].judge("session_finalize", session, 9, "").text, "waiting for the judges")
        final = judges[2].judge("session_finalize", session, 8, "after")
        self.assertEqual(final.text, "judge0\t9\t\njudge1\t7\tkept\njudge2\t8\tafter\n")
        self.assertEqual(performer.judge("session_finalize", session, 0, "").text, final.text)
        self.assertEqual(self.server.rows("SELECT rating FROM judging_sessions"), [(8.0,)])

    def test_each_judge_finds_their_own_line_first(self):
        # The client takes the first judge line as its own seat.
        _, judges, _, session = self.seat_everyone()
        for number, judge in enumerate(judges):
            init = judge.judge("session_init", session).text.split("\n")
            handles = [line.split("\t")[0] for line in init[1:4]]
            self.assertEqual(handles[0], "judge%d" % number)
            self.assertEqual(sorted(handles), ["judge0", "judge1", "judge2"])

    def test_a_performer_who_left_asking_to_be_alerted_hears_of_the_judging(self):
        performer = self.account("PERF", "piper")
        performance = int(performer.upload(snippet(4)).text)
        self.assertEqual(performer.judge("performer_start", performance, 1, WHERE).status, 404)
        # The performer leaves the gathering; their polls say "alert me".
        self.assertEqual(performer.judge("app_notify", "alert me").text, "")
        judges = [self.account("J%d" % i, "judge%d" % i) for i in range(3)]
        for judge in judges:
            reply = judge.judge("judge_start", WHERE)
        session = reply.text
        self.assertEqual(reply.status, 200)
        for score, judge in zip((6, 7, 8), judges):
            judge.judge("session_finalize", session, score, "")
        stored = self.server.rows("SELECT id FROM judging_sessions")[0][0]
        self.assertEqual(performer.judge("app_notify", "alert me").text, "2\t%d\n" % stored)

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


PERFORMANCE = {"id": 5, "song_id": 1, "song_name": "s"}


async def _session(tables, session_id):
    return await tables.session(session_id)


async def _session_of(tables, device):
    return await tables.session_of(device)


async def _waiting(tables, role, now):
    return [entry.device for entry in await tables.waiting(role, now)]


class ArenaTiming(unittest.IsolatedAsyncioTestCase):
    """The Arena's rules over a store, on a clock the test moves; each
    `process` is an Arena over its own opening of the one database, as
    server processes sharing it have."""

    def database(self):
        """The store's database address: none, SQLite in the data folder."""
        return None

    async def asyncSetUp(self):
        # SQLite answers on the loop's own thread here: no slow-callback warnings.
        asyncio.get_running_loop().slow_callback_duration = 60.0
        self.folder = tempfile.TemporaryDirectory(prefix="arena-timing-")
        self.address = self.database()
        self.clock = ManualClock()
        self.stores = []
        self.arena = await self.process()

    async def process(self):
        store = await open_store(self.folder.name, self.address)
        self.stores.append(store)
        return Arena(functools.partial(run, store.arena_write), self.clock)

    async def asyncTearDown(self):
        for store in self.stores:
            await run(store.close)
        self.folder.cleanup()

    async def read(self, logic, *args):
        return await run(self.stores[0].arena_write, logic, *args)  # a transaction that only reads

    async def seat(self, arena=None):
        arena = arena or self.arena
        await arena.performer_start("P", player(1), 0.0, 0.0, PERFORMANCE)
        for number in range(3):
            session_id, _ = await arena.judge_start("J%d" % number, player(10 + number), 0.0, 0.0)
        return session_id

    async def finalize(self, arena, device, session_id, score):
        await arena.seated(device, session_id, lambda session, seat: judging.finalize(session, seat, score, ""),
                           lambda session, seat: None)

    async def update(self, device, session_id):
        await self.arena.seated(device, session_id, lambda session, seat: judging.update(session, seat, 1.0, 3, ""),
                                lambda session, seat: None)

    async def heard(self, device, session_id):
        await self.arena.seated(device, session_id, lambda session, seat: None, lambda session, seat: None)

    async def test_a_judge_who_stops_updating_is_gone_within_seconds(self):
        session_id = await self.seat()
        # Loading and the presentation send nothing for a while: no seat is lost.
        self.clock.now += judging.UPDATING_SILENCE_TIMEOUT + 1
        await self.arena.sweep()
        self.assertEqual([seat.gone for seat in (await self.read(_session, session_id)).seats()], [False] * 4)
        # Everyone plays; J2 then quits without a word while the others score.
        for device in ("P", "J0", "J1", "J2"):
            await self.update(device, session_id)
        for number in range(2):
            await self.finalize(self.arena, "J%d" % number, session_id, 7)
        self.clock.now += judging.UPDATING_SILENCE_TIMEOUT - 1
        await self.heard("P", session_id)  # the performer's finalize, asking again
        self.assertIsNone((await self.read(_session, session_id)).stored_id)
        self.clock.now += 2
        await self.heard("P", session_id)
        session = await self.read(_session, session_id)
        self.assertEqual([seat.gone for seat in session.seats()], [False, True, True, True])
        stored = await run(self.stores[0].judging_session, session.stored_id)
        self.assertEqual([judge["score"] for judge in stored["judges"]], [7, 7, None])
        self.assertEqual((await self.arena.notify("P", False))[0], [], "the performer hears it in its reply")

    async def test_waiting_players_who_stop_asking_are_dropped(self):
        await self.arena.judge_start("J0", player(10), 0.0, 0.0)
        self.clock.now += judging.WAITING_TIMEOUT + 1
        self.assertEqual(await self.arena.judge_start("J1", player(11), 0.0, 0.0), (None, 1))

    async def test_one_player_cannot_judge_their_own_performance(self):
        await self.arena.performer_start("P", player(1), 0.0, 0.0, PERFORMANCE)
        for device, number in (("J0", 1), ("J1", 10), ("J2", 11)):
            self.assertIsNone((await self.arena.judge_start(device, player(number), 0.0, 0.0))[0])
        self.assertIsNotNone((await self.arena.judge_start("J3", player(12), 0.0, 0.0))[0])

    async def test_a_silent_judge_no_longer_holds_up_the_scores(self):
        session_id = await self.seat()
        for number in range(2):
            await self.finalize(self.arena, "J%d" % number, session_id, 7)
        self.assertIsNone((await self.read(_session, session_id)).stored_id)
        self.clock.now += judging.SILENCE_TIMEOUT / 2
        for device in ("P", "J0", "J1"):
            await self.arena.seated(device, session_id, lambda session, seat: None, lambda session, seat: None)
        self.clock.now += judging.SILENCE_TIMEOUT / 2 + 1
        await self.arena.sweep()
        stored = await run(self.stores[0].judging_session, (await self.read(_session, session_id)).stored_id)
        self.assertEqual([judge["score"] for judge in stored["judges"]], [7, 7, None])

    async def test_a_performer_who_asked_to_be_alerted_keeps_their_place_while_polling(self):
        for device in ("P", "Q"):
            await self.arena.performer_start(device, player(1 if device == "P" else 2), 0.0, 0.0, PERFORMANCE)
        await self.arena.notify("P", True)
        await self.arena.notify("J9", True)  # not waiting as a performer: nothing to keep
        self.clock.now += judging.WAITING_TIMEOUT + 1
        await self.arena.sweep()
        self.assertEqual(await self.read(_waiting, "performer", self.clock.now), ["P"])
        self.clock.now += judging.ALERT_ME_TIMEOUT - judging.WAITING_TIMEOUT - 2
        await self.arena.notify("P", True)  # the next poll
        self.clock.now += judging.ALERT_ME_TIMEOUT - 1
        for number in range(3):
            session_id, _ = await self.arena.judge_start("J%d" % number, player(10 + number), 0.0, 0.0)
        session = await self.read(_session, session_id)
        self.assertTrue(session.performer.gone)  # seated as absent: the judging reaches them as an event
        self.assertEqual(session.performer.device, "P")

    async def test_a_performer_who_stops_polling_loses_their_place(self):
        await self.arena.performer_start("P", player(1), 0.0, 0.0, PERFORMANCE)
        await self.arena.notify("P", True)
        self.clock.now += judging.ALERT_ME_TIMEOUT + 1
        await self.arena.sweep()
        self.assertEqual(await self.read(_waiting, "performer", self.clock.now - judging.ALERT_ME_TIMEOUT), [])

    async def test_ended_sessions_are_forgotten(self):
        session_id = await self.seat()
        for device in ("P", "J0", "J1", "J2"):
            await self.arena.seated(device, session_id, lambda session, seat: judging.close(session, seat, self.clock()),
                                    lambda session, seat: None)
        self.clock.now += judging.ENDED_KEPT + 1
        await self.arena.sweep()
        self.assertIsNone(await self.read(_session, session_id))
        for device in ("P", "J0", "J1", "J2"):
            self.assertIsNone(await self.read(_session_of, device))

    async def test_players_asking_at_once_through_two_processes_are_seated_once(self):
        arenas = [self.arena, await self.process()]
        devices = ["P%d" % n for n in range(4)] + ["J%d" % n for n in range(12)]
        seated: Dict[str, Set[str]] = {}
        # The judges wait; then the performers come while the judges ask
        # again, and everyone asks again, as the clients do, until seated.
        for asking in (devices[4:], devices, devices):
            calls = []
            for number, device in [(number, device) for number, device in enumerate(devices) if device in asking]:
                arena = arenas[number % 2]
                if device.startswith("P"):
                    calls.append(arena.performer_start(device, player(100 + number), 0.0, 0.0, PERFORMANCE))
                else:
                    calls.append(arena.judge_start(device, player(100 + number), 0.0, 0.0))
            for device, (session_id, _) in zip(asking, await asyncio.gather(*calls)):
                if session_id is not None:
                    seated.setdefault(device, set()).add(session_id)
        self.assertEqual(sorted(seated), sorted(devices))
        self.assertTrue(all(len(sessions) == 1 for sessions in seated.values()), seated)
        for session_id in {next(iter(sessions)) for sessions in seated.values()}:
            session = await self.read(_session, session_id)
            self.assertEqual([seat.device[0] for seat in session.seats()], ["P", "J", "J", "J"])
            self.assertEqual({seated[seat.device].pop() for seat in session.seats()}, {session_id})

    async def test_judges_who_cannot_be_matched_ask_at_once_through_two_processes(self):
        # Every start finds a performer and enough judges, so each tries to
        # match, and fails (they are the performer's own devices), at once.
        arenas = [self.arena, await self.process()]
        await self.arena.performer_start("P", player(1), 0.0, 0.0, PERFORMANCE)
        own = ["J%d" % number for number in range(12)]
        for _ in range(3):
            results = await asyncio.gather(*(arenas[number % 2].judge_start(device, player(1), 0.0, 0.0)
                                             for number, device in enumerate(own)))
            self.assertEqual([session_id for session_id, _ in results], [None] * len(own))
        others = await asyncio.gather(*(arenas[number % 2].judge_start("K%d" % number, player(20 + number), 0.0, 0.0)
                                        for number in range(3)), *(arena.judge_start(device, player(1), 0.0, 0.0)
                                                                   for arena, device in zip(arenas * 6, own)))
        session = await self.read(_session_of, "P")
        self.assertEqual([seat.device for seat in session.judges], ["K0", "K1", "K2"])
        self.assertEqual([session_id for session_id, _ in others[3:]], [None] * len(own))

    async def test_another_process_takes_over_a_session_whose_process_died(self):
        # Seated and scored by two judges through the first process, which then
        # dies; the second answers the third judge and times out the silent seats.
        first = self.arena
        session_id = await self.seat(first)
        for number in range(2):
            await self.finalize(first, "J%d" % number, session_id, 8)
        second = await self.process()
        reply = await second.seated("J2", session_id, lambda session, seat: judging.update(session, seat, 1.5, 3, "ok"),
                                    lambda session, seat: [judge.emoticon for judge in session.judges])
        self.assertEqual(reply, [100, 100, 3])
        await run(self.stores[0].close)
        del self.stores[0]
        self.clock.now += judging.SILENCE_TIMEOUT + 1
        await second.sweep()
        session = await self.read(_session, session_id)
        stored = await run(self.stores[0].judging_session, session.stored_id)
        self.assertEqual([judge["score"] for judge in stored["judges"]], [8, 8, None])
        self.assertEqual(stored["judges"][2]["events"], [[1.5, "p12", 3, "ok"]])
        # The performer went silent too: the judging reaches them as an event.
        self.assertEqual((await second.notify("P", False))[0], [(2, session.stored_id)])
        with self.assertRaises(NotSeated):
            await second.seated("J2", session_id, lambda session, seat: None, lambda session, seat: None)


if __name__ == "__main__":
    unittest.main()

"""The judging server's verbs ("/psl/<verb>/" on its own port): bodies of
newline-ended lines, replies of tab-separated lines. Only players with an
account take part in the Arena; the live state is judging.Arena's."""
from . import forms, judging, web
from .forms import BadRequest

MAX_COMMENT = 140
MAX_EMOTICON = 9999


class JudgingVerbs:
    def __init__(self, server):
        self.server = server
        self.call = server.call
        self.arena = server.arena

    def verbs(self):
        return {"judge_start": self.judge_start, "performer_start": self.performer_start,
                "session_init": self.session_init, "session_readycheck": self.ready_check,
                "session_update": self.update, "session_finalize": self.finalize, "session_close": self.close,
                "judge_cancel": self.cancel, "performer_cancel": self.cancel, "app_notify": self.notify}

    def limits(self):
        return {}

    def streams(self):
        """Verbs that read their body as it arrives (web.IncomingBody)."""
        return {}

    async def _player(self, device, role):
        account = await self.call(self.server.store.account_for_device, device)
        if account is None:
            raise web.Refused(403, "no account")
        record = await self.call(self.server.store.player, account["id"])
        level = record["performerLevelDescription"] if role == "performer" else record["judgeLevelDescription"]
        return {"user_id": account["id"], "handle": account["handle"], "country": account["country"],
                "level": level, "alignment": record["alignmentValue"], "address": web.caller_address()}

    def _waiting_reply(self):
        # No other server to name (empty first line), then the judges waiting.
        return web.text("\n%d" % self.arena.judges_waiting(), 404)

    async def judge_start(self, body):
        device, where = forms.lines(body, 2)
        forms.device_id(device)
        latitude, longitude = forms.position(where)
        player = await self._player(device, "judge")
        session_id = self.arena.judge_start(device, player, latitude, longitude)
        return web.text(session_id) if session_id else self._waiting_reply()

    async def performer_start(self, body):
        device, performance, song, where = forms.lines(body, 4)
        forms.device_id(device)
        performance_id, _ = forms.unsigned(performance), forms.unsigned(song)
        latitude, longitude = forms.position(where)
        player = await self._player(device, "performer")
        found = await self.call(self.server.store.performance, performance_id)
        if found is None or found["performer"] != player["user_id"]:
            raise web.Refused(404, "no such performance of this player")
        details = {"id": performance_id, "song_id": found["song"], "song_name": found["name"],
                   "device": found["device"]}
        session_id = self.arena.performer_start(device, player, latitude, longitude, details)
        return web.text(session_id) if session_id else self._waiting_reply()

    def _seat(self, device, session_id):
        forms.device_id(device)
        session, seat = self.arena.seat_for(device, session_id)
        if session is None:
            raise web.Refused(404, "not in this session")
        return session, seat

    async def session_init(self, body):
        device, session_id = forms.lines(body, 2)
        session, seat = self._seat(device, session_id)
        performer = session.performer
        # A judge's own seat is the client's slot 0: it comes first.
        judges = sorted(session.judges, key=lambda judge: judge is not seat)
        lines = ["\t".join([performer.player["handle"], performer.player["country"], performer.player["level"],
                            "%f" % performer.latitude, "%f" % performer.longitude,
                            str(session.performance["id"]), str(session.performance["song_id"]),
                            session.performance["song_name"], session.short_id])]
        for judge in judges:
            lines.append("\t".join([judge.player["handle"], judge.player["country"], judge.player["level"],
                                    str(judge.player["alignment"]), "%f" % judge.latitude, "%f" % judge.longitude]))
        return web.text("\n".join(lines) + "\n")

    async def ready_check(self, body):
        device, session_id = forms.lines(body, 2)
        _, seat = self._seat(device, session_id)
        seat.ready = True
        return web.text("ok")

    async def update(self, body):
        device, session_id, seconds, emoticon, comment = forms.lines(body, 5)
        session, seat = self._seat(device, session_id)
        seconds = forms.decimal(seconds, 0.0, judging.SESSION_LIFETIME)
        emoticon = forms.unsigned(emoticon, MAX_EMOTICON)
        comment = forms.text_field(comment, MAX_COMMENT)
        self.arena.update(session, seat, seconds, emoticon, comment)
        return web.text("".join("%s\t%d\t%s\n" % (judge.player["handle"], judge.emoticon, judge.comment)
                                for judge in session.judges))

    async def finalize(self, body):
        device, session_id, score, comment = forms.lines(body, 4)
        session, seat = self._seat(device, session_id)
        if seat is session.performer:
            # The performer sends a score line too; it counts for nothing.
            score = int(forms.decimal(score, -2.0 ** 31, 2.0 ** 31))
        else:
            score = forms.unsigned(score, 10)
            if score < 1:
                raise BadRequest("a score is 1 to 10")
        comment = forms.text_field(comment, MAX_COMMENT)
        self.arena.finalize(session, seat, score, comment)
        await self.store_finished()
        if session.stored_id is None:
            # Judges are still scoring: the client asks again in 3 s.
            return web.text("waiting for the judges", 404)
        return web.text("".join("%s\t%d\t%s\n" % (judge.player["handle"], judge.final_score, judge.final_comment)
                                for judge in session.judges if judge.finalized))

    async def store_finished(self):
        """Stores every session whose judging is over; a performer who has
        left hears of it through an event (one still seated gets the scores
        from their own finalize request)."""
        for session in self.arena.sessions_to_store():
            if not any(judge.finalized for judge in session.judges):
                session.stored_id = 0  # every judge left without a score: nothing to keep
                continue
            session.storing = True
            try:
                session.stored_id = await self.call(self.server.store.record_judging,
                                                     judging.finished_record(session))
            finally:
                session.storing = False
            if session.performer.gone:
                await self.call(self.server.store.add_event, session.performer.device, 2, session.stored_id)

    async def close(self, body):
        device, session_id, _ = forms.lines(body, 3)
        session, seat = self._seat(device, session_id)
        self.arena.close(session, seat)
        return web.text("ok")

    async def cancel(self, body):
        (device,) = forms.lines(body, 1)
        forms.device_id(device)
        self.arena.cancel(device)
        await self.store_finished()
        return web.text("ok")

    async def notify(self, body):
        device, request = forms.lines(body, 2)
        forms.device_id(device)
        if request not in ("", "alert me"):
            raise BadRequest("unknown notify request")
        if request == "alert me":
            self.arena.alert_me(device)
        lines = ["%d\t%d" % event for event in await self.call(self.server.store.take_events, device)]
        needed = self.arena.judges_needed()
        if needed > 0 and device not in self.arena.waiting_performers:
            lines.insert(0, "1\t%d" % needed)
        return web.text("".join(line + "\n" for line in lines))


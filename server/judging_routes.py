"""The judging server's verbs ("/psl/<verb>/" on its own port): bodies of
newline-ended lines, replies of tab-separated lines. Only players with an
account take part in the Arena; its live state is in the store (arena.py)."""
from typing import TYPE_CHECKING, Any, Callable, Dict, Optional, Tuple, cast

from aiohttp import web as aioweb

from . import forms, judging, web
from .arena import NotSeated
from .forms import BadRequest
from .judging import LiveSession, Seat

if TYPE_CHECKING:
    from .game import GameServer

MAX_COMMENT = 140
MAX_EMOTICON = 9999


class JudgingVerbs:
    def __init__(self, server: "GameServer"):
        self.server = server
        self.call = server.call
        self.arena = server.arena

    def verbs(self) -> Dict[str, web.Verb]:
        return {"judge_start": self.judge_start, "performer_start": self.performer_start,
                "session_init": self.session_init, "session_readycheck": self.ready_check,
                "session_update": self.update, "session_finalize": self.finalize, "session_close": self.close,
                "judge_cancel": self.cancel, "performer_cancel": self.cancel, "app_notify": self.notify}

    def limits(self) -> Dict[str, int]:
        return {}

    def streams(self) -> Dict[str, web.StreamVerb]:
        """Verbs that read their body as it arrives (web.IncomingBody)."""
        return {}

    async def _player(self, device: str, role: str) -> dict:
        account = await self.call(self.server.store.account_for_device, device)
        if account is None:
            raise web.Refused(403, "no account")
        record = await self.call(self.server.store.player, account["id"])
        level = record["performerLevelDescription"] if role == "performer" else record["judgeLevelDescription"]
        return {"user_id": account["id"], "handle": account["handle"], "country": account["country"],
                "level": level, "alignment": record["alignmentValue"], "address": web.caller_address()}

    @staticmethod
    def _start_reply(started: Tuple[Optional[str], int]) -> aioweb.Response:
        session_id, judges_waiting = started
        if session_id:
            return web.text(session_id)
        # No other server to name (empty first line), then the judges waiting.
        return web.text("\n%d" % judges_waiting, 404)

    async def judge_start(self, body: bytes) -> aioweb.Response:
        device, where = forms.lines(body, 2)
        forms.device_id(device)
        latitude, longitude = forms.position(where)
        player = await self._player(device, "judge")
        return self._start_reply(await self.arena.judge_start(device, player, latitude, longitude))

    async def performer_start(self, body: bytes) -> aioweb.Response:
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
        return self._start_reply(await self.arena.performer_start(device, player, latitude, longitude, details))

    async def _seated(self, device: str, session_id: str, change: Callable[[LiveSession, Seat], None],
                      answer: Callable[[LiveSession, Seat], Any]) -> Any:
        """A seated player's request (arena.Arena.seated); 404 without a seat."""
        forms.device_id(device)
        try:
            return await self.arena.seated(device, session_id, change, answer)
        except NotSeated:
            raise web.Refused(404, "not in this session") from None

    async def session_init(self, body: bytes) -> aioweb.Response:
        device, session_id = forms.lines(body, 2)
        return web.text(await self._seated(device, session_id, _unchanged, _init_reply))

    async def ready_check(self, body: bytes) -> aioweb.Response:
        device, session_id = forms.lines(body, 2)
        await self._seated(device, session_id, _ready, _unchanged)
        return web.text("ok")

    async def update(self, body: bytes) -> aioweb.Response:
        device, session_id, seconds_line, emoticon_line, comment_line = forms.lines(body, 5)
        seconds = forms.decimal(seconds_line, 0.0, judging.SESSION_LIFETIME)
        emoticon = forms.unsigned(emoticon_line, MAX_EMOTICON)
        comment = forms.text_field(comment_line, MAX_COMMENT)

        def change(session: LiveSession, seat: Seat) -> None:
            judging.update(session, seat, seconds, emoticon, comment)

        return web.text(await self._seated(device, session_id, change, _live_reply))

    async def finalize(self, body: bytes) -> aioweb.Response:
        device, session_id, score, comment = forms.lines(body, 4)
        score_line = score
        comment = forms.text_field(comment, MAX_COMMENT)

        def change(session: LiveSession, seat: Seat) -> None:
            judging.finalize(session, seat, _score(session, seat, score_line), comment)

        scores = await self._seated(device, session_id, change, _final_reply)
        if scores is None:
            # Judges are still scoring: the client asks again in 3 s.
            return web.text("waiting for the judges", 404)
        return web.text(scores)

    async def close(self, body: bytes) -> aioweb.Response:
        device, session_id, _ = forms.lines(body, 3)
        now = self.arena.clock()
        await self._seated(device, session_id, lambda session, seat: judging.close(session, seat, now), _unchanged)
        return web.text("ok")

    async def cancel(self, body: bytes) -> aioweb.Response:
        (device,) = forms.lines(body, 1)
        forms.device_id(device)
        await self.arena.cancel(device)
        return web.text("ok")

    async def notify(self, body: bytes) -> aioweb.Response:
        device, request = forms.lines(body, 2)
        forms.device_id(device)
        if request not in ("", "alert me"):
            raise BadRequest("unknown notify request")
        events, needed = await self.arena.notify(device, request == "alert me")
        lines = ["%d\t%d" % event for event in events]
        if needed > 0:
            lines.insert(0, "1\t%d" % needed)
        return web.text("".join(line + "\n" for line in lines))


def _unchanged(session: LiveSession, seat: Seat) -> None:
    return None


def _ready(session: LiveSession, seat: Seat) -> None:
    seat.ready = True


def _score(session: LiveSession, seat: Seat, line: str) -> int:
    if seat is session.performer:
        # The performer sends a score line too; it counts for nothing.
        return int(forms.decimal(line, -2.0 ** 31, 2.0 ** 31))
    score = forms.unsigned(line, 10)
    if score < 1:
        raise BadRequest("a score is 1 to 10")
    return score


def _init_reply(session: LiveSession, seat: Seat) -> str:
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
    return "\n".join(lines) + "\n"


def _live_reply(session: LiveSession, seat: Seat) -> str:
    return "".join("%s\t%d\t%s\n" % (judge.player["handle"], judge.emoticon, judge.comment)
                   for judge in session.judges)


def _final_reply(session: LiveSession, seat: Seat) -> Optional[str]:
    """The judges' scores once the session is stored, else None."""
    if session.stored_id is None:
        return None
    return "".join("%s\t%d\t%s\n" % (judge.player["handle"], cast(int, judge.final_score), judge.final_comment)
                   for judge in session.judges if judge.finalized)

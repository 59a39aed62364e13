"""The Arena's live state: performers and judges waiting, and the sessions
that put one performer before three judges, with their live reactions and
final scores. Everything here is in memory and driven by the requests; a
session's outcome goes to the store once, when every judge still present
has given a final score (judging_routes.py). A live session does not
survive a restart: its clients' retries are then refused and they start
again, while everything already judged is in the store.

`clock` is injectable so that tests can move time."""
import secrets
import time

from .web import is_local

JUDGES_PER_SESSION = 3
# A waiting player who has not asked again for this long has left (the
# client repeats its start request every 3 s).
WAITING_TIMEOUT = 12.0
# A performer who left the gathering asking to be alerted keeps their place
# while their event polls come (every 21 s) and is seated as absent.
ALERT_ME_TIMEOUT = 65.0
# A seated player not heard from for this long has left the session (a
# playing client sends an update every 4 s; loading a session takes longer).
SILENCE_TIMEOUT = 90.0
# A session is forgotten this long after it ended, or after it began.
ENDED_KEPT = 120.0
SESSION_LIFETIME = 3600.0
FIRST_EMOTICON = 100
# A judge's live reactions kept for the recording: far more than a session
# of changes every 3 s holds, and a bound on a judge who sends them faster.
MAX_JUDGE_EVENTS = 400


class Seat:
    """One player in a session: who, where, and what they have sent."""

    def __init__(self, waiting, now):
        self.device = waiting.device
        self.player = waiting.player  # {"user_id", "handle", "country", "level", "alignment"}
        self.latitude = waiting.latitude
        self.longitude = waiting.longitude
        self.last_heard = now
        self.gone = False
        self.closed = False
        self.ready = False
        self.emoticon = FIRST_EMOTICON
        self.comment = ""
        self.events = []
        self.final_score = None
        self.final_comment = ""
        self.finalized = False


class Waiting:
    def __init__(self, device, player, latitude, longitude, now, performance=None):
        self.device = device
        self.player = player
        self.latitude = latitude
        self.longitude = longitude
        self.performance = performance  # {"id", "song_id", "song_name"} for a performer
        self.since = now
        self.last_heard = now
        self.alert_me = False  # a performer who left and waits for the judging event


class LiveSession:
    def __init__(self, session_id, short_id, performer, judges, performance, now):
        self.id = session_id
        self.short_id = short_id
        self.performer = performer
        self.judges = judges
        self.performance = performance
        self.created = now
        self.wall_created = time.time()
        self.ended_at = None
        self.storing = False
        self.stored_id = None

    def seats(self):
        return [self.performer] + self.judges

    def seat(self, device):
        return next((seat for seat in self.seats() if seat.device == device), None)

    def judging_done(self):
        return all(judge.finalized or judge.gone for judge in self.judges)


class Arena:
    def __init__(self, clock=time.monotonic):
        self.clock = clock
        self.waiting_judges = {}
        self.waiting_performers = {}
        self.sessions = {}
        self.seated = {}  # device -> session id

    # Matching ---------------------------------------------------------------
    def _live_session_of(self, device):
        session = self.sessions.get(self.seated.get(device))
        if session is None:
            return None
        seat = session.seat(device)
        return session if seat is not None and not seat.gone and session.ended_at is None else None

    def judge_start(self, device, player, latitude, longitude):
        """The session id once the judge is seated, else None (keep waiting)."""
        return self._start(self.waiting_judges, Waiting(device, player, latitude, longitude, self.clock()))

    def performer_start(self, device, player, latitude, longitude, performance):
        return self._start(self.waiting_performers,
                           Waiting(device, player, latitude, longitude, self.clock(), performance))

    def _start(self, queue, entry):
        self.sweep()
        session = self._live_session_of(entry.device)
        if session is not None:
            return session.id
        # A device waits in one queue at a time, as one role.
        self.waiting_judges.pop(entry.device, None)
        self.waiting_performers.pop(entry.device, None)
        queue[entry.device] = entry
        self._match()
        session = self._live_session_of(entry.device)
        return session.id if session is not None else None

    def judges_waiting(self):
        return len(self.waiting_judges)

    def judges_needed(self):
        return max(0, JUDGES_PER_SESSION * len(self.waiting_performers) - len(self.waiting_judges))

    def _match(self):
        now = self.clock()
        for performer in sorted(self.waiting_performers.values(), key=lambda w: w.since):
            judges = []
            users = {performer.player["user_id"]}
            for judge in sorted(self.waiting_judges.values(), key=lambda w: w.since):
                if judge.player["user_id"] in users or not may_judge(judge, performer):
                    continue
                users.add(judge.player["user_id"])
                judges.append(judge)
                if len(judges) == JUDGES_PER_SESSION:
                    break
            if len(judges) < JUDGES_PER_SESSION:
                return
            del self.waiting_performers[performer.device]
            for judge in judges:
                del self.waiting_judges[judge.device]
            session_id = secrets.token_hex(16)
            short_id = secrets.token_hex(4).upper()
            session = LiveSession(session_id, short_id, Seat(performer, now), [Seat(j, now) for j in judges],
                                  performer.performance, now)
            # Absent: the judging reaches them as an event.
            session.performer.gone = performer.alert_me
            self.sessions[session_id] = session
            for member in session.seats():
                self.seated[member.device] = session_id

    def cancel(self, device):
        """The device leaves whatever it waits for or takes part in."""
        self.waiting_judges.pop(device, None)
        self.waiting_performers.pop(device, None)
        session = self.sessions.get(self.seated.get(device))
        if session is not None:
            seat = session.seat(device)
            if seat is not None:
                seat.gone = True

    def alert_me(self, device):
        """A waiting performer who left asks to hear of the judging: their
        performance keeps its place while they poll."""
        entry = self.waiting_performers.get(device)
        if entry is not None:
            entry.alert_me = True
            entry.last_heard = self.clock()

    # A seated player's requests --------------------------------------------
    def seat_for(self, device, session_id):
        """The session and the device's seat in it, or (None, None)."""
        self.sweep()
        session = self.sessions.get(session_id)
        seat = session.seat(device) if session is not None else None
        if seat is None or seat.gone:
            return None, None
        seat.last_heard = self.clock()
        return session, seat

    def update(self, session, seat, seconds, emoticon, comment):
        """Takes a judge's live emoticon and comment; the performer's are ignored."""
        if seat is not session.performer and not seat.finalized:
            if emoticon != seat.emoticon or comment != seat.comment:
                seat.emoticon = emoticon
                seat.comment = comment
                if len(seat.events) < MAX_JUDGE_EVENTS:
                    seat.events.append((seconds, emoticon, comment))

    def finalize(self, session, seat, score, comment):
        if seat is not session.performer and not seat.finalized:
            seat.final_score = score
            seat.final_comment = comment
        seat.finalized = True

    def close(self, session, seat):
        seat.closed = True
        if all(member.closed or member.gone for member in session.seats()):
            session.ended_at = session.ended_at or self.clock()

    # Housekeeping -----------------------------------------------------------
    def sweep(self):
        """Drops waiting players who stopped asking, marks silent seats as
        gone and forgets ended sessions."""
        now = self.clock()
        for queue in (self.waiting_judges, self.waiting_performers):
            for device in [d for d, w in queue.items()
                           if now - w.last_heard > (ALERT_ME_TIMEOUT if w.alert_me else WAITING_TIMEOUT)]:
                del queue[device]
        for session in list(self.sessions.values()):
            for seat in session.seats():
                if not seat.gone and not seat.closed and now - seat.last_heard > SILENCE_TIMEOUT:
                    seat.gone = True
            if session.ended_at is None and all(seat.gone or seat.closed for seat in session.seats()):
                session.ended_at = now
            expired = now - session.created > SESSION_LIFETIME
            if (session.ended_at is not None and now - session.ended_at > ENDED_KEPT and not session.storing) \
                    or expired:
                del self.sessions[session.id]
                for seat in session.seats():
                    if self.seated.get(seat.device) == session.id:
                        del self.seated[seat.device]

    def sessions_to_store(self):
        """Sessions whose judging is over and that are not stored yet."""
        return [s for s in self.sessions.values()
                if s.judging_done() and s.stored_id is None and not s.storing]


def may_judge(judge, performer) -> bool:
    """Whether a waiting judge may judge a waiting performer's performance:
    not from the device that uploaded it, nor from the performer's address
    (one client with several accounts), unless that is this machine's."""
    if judge.device == performer.performance.get("device"):
        return False
    address = performer.player.get("address")
    return not address or is_local(address) or judge.player.get("address") != address


def finished_record(session):
    """The store's form of a judged session (Store.record_judging)."""

    def player(seat):
        return {"user_id": seat.player["user_id"], "handle": seat.player["handle"],
                "country": seat.player["country"], "level": seat.player["level"],
                "lat": seat.latitude, "lon": seat.longitude}

    judges = []
    for seat in session.judges:
        record = player(seat)
        record.update({"alignment": seat.player["alignment"],
                       "score": seat.final_score if seat.finalized else None,
                       "comment": seat.final_comment,
                       "events": [[seconds, seat.player["handle"], emoticon, comment]
                                  for seconds, emoticon, comment in seat.events]})
        judges.append(record)
    return {"short_id": session.short_id, "performance_id": session.performance["id"],
            "song_id": session.performance["song_id"], "song_name": session.performance["song_name"],
            "created": session.wall_created, "performer": player(session.performer), "judges": judges}

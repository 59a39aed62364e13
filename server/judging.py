"""The Arena's rules: performers and judges waiting, and the sessions that
put one performer before three judges, with their live reactions and final
scores. The state these rules work on lives in the store (arena.py runs
each request as one transaction over it), so that any server process
answers any player of any session; here it is plain objects and their
stored form. A session's outcome goes to the store's judged sessions once,
when every judge still present has given a final score.

Times are seconds of the Arena's clock (the wall clock, shared by every
process of a deployment; tests move their own)."""
import secrets
from typing import List, Optional, Tuple, cast

from .web import is_local

JUDGES_PER_SESSION = 3
# A waiting player who has not asked again for this long has left (the
# client repeats its start request every 3 s).
WAITING_TIMEOUT = 12.0
# A performer who left the gathering asking to be alerted keeps their place
# while their event polls come (every 21 s) and is seated as absent.
ALERT_ME_TIMEOUT = 65.0
# A seated player not heard from for this long has left the session while
# it loads (the performance and song downloads and the presentation of the
# judges send nothing for a while, longer on a slow line).
SILENCE_TIMEOUT = 90.0
# Once a seat's session updates come (a playing client sends one every 4 s,
# then its finalize every 3 s until the results are there), a few missed
# ones mean it has stopped or quit without a word: the others' results wait
# no longer for it.
UPDATING_SILENCE_TIMEOUT = 12.0
# A session is forgotten this long after it ended, or after it began.
ENDED_KEPT = 120.0
SESSION_LIFETIME = 3600.0
FIRST_EMOTICON = 100
# A judge's live reactions kept for the recording: far more than a session
# of changes every 3 s holds, and a bound on a judge who sends them faster.
MAX_JUDGE_EVENTS = 400


class Seat:
    """One player in a session: who, where, and what they have sent."""

    def __init__(self, waiting: "Waiting", now: float):
        self.device = waiting.device
        self.player = waiting.player  # {"user_id", "handle", "country", "level", "alignment"}
        self.latitude = waiting.latitude
        self.longitude = waiting.longitude
        self.last_heard = now
        self.updating = False  # its session updates have begun
        self.gone = False
        self.closed = False
        self.ready = False
        self.emoticon = FIRST_EMOTICON
        self.comment = ""
        self.events: List[list] = []  # [seconds, emoticon, comment]
        self.final_score: Optional[int] = None
        self.final_comment = ""
        self.finalized = False

    def present(self) -> bool:
        return not self.gone and not self.closed

    def silence_timeout(self) -> float:
        """How long the seat may go unheard before it counts as gone."""
        return UPDATING_SILENCE_TIMEOUT if self.updating else SILENCE_TIMEOUT


class Waiting:
    """A player asking to take part, as "judge" or "performer"."""

    def __init__(self, device: str, role: str, player: dict, latitude: float, longitude: float, now: float,
                 performance: Optional[dict] = None):
        self.device = device
        self.role = role
        self.player = player
        self.latitude = latitude
        self.longitude = longitude
        self.performance = performance  # {"id", "song_id", "song_name"} for a performer
        self.since = now
        self.last_heard = now
        self.alert_me = False  # a performer who left and waits for the judging event

    def performed(self) -> dict:
        """The performance of a performer's entry (a judge's has none)."""
        return cast(dict, self.performance)

    def details(self) -> dict:
        """What the store keeps of the entry beside its device, role and times."""
        return {"player": self.player, "latitude": self.latitude, "longitude": self.longitude,
                "performance": self.performance}

    @classmethod
    def stored(cls, device: str, role: str, details: dict, since: float, last_heard: float,
               alert_me: int) -> "Waiting":
        entry = cls(device, role, details["player"], details["latitude"], details["longitude"], since,
                    details["performance"])
        entry.last_heard = last_heard
        entry.alert_me = bool(alert_me)
        return entry


class LiveSession:
    def __init__(self, session_id: str, short_id: str, performer: Seat, judges: List[Seat], performance: dict,
                 now: float, wall_now: float):
        self.id = session_id
        self.short_id = short_id
        self.performer = performer
        self.judges = judges
        self.performance = performance
        self.created = now
        self.wall_created = wall_now
        self.ended_at: Optional[float] = None
        self.stored_id: Optional[int] = None  # the judged session's id once stored; 0 when there was nothing to keep

    def seats(self) -> List[Seat]:
        return [self.performer] + self.judges

    def seat(self, device: str) -> "Seat | None":
        return next((seat for seat in self.seats() if seat.device == device), None)

    def judging_done(self) -> bool:
        return all(judge.finalized or judge.gone for judge in self.judges)

    def to_store(self) -> bool:
        return self.stored_id is None and self.judging_done()

    def live_for(self, device: str) -> bool:
        """Whether the device still takes part in this session."""
        seat = self.seat(device)
        return seat is not None and not seat.gone and self.ended_at is None

    def due(self) -> float:
        """The earliest time at which a sweep may change the session."""
        times = [self.created + SESSION_LIFETIME]
        times += [seat.last_heard + seat.silence_timeout() for seat in self.seats() if seat.present()]
        if self.ended_at is not None:
            times.append(self.ended_at + ENDED_KEPT)
        return min(times)

    def state(self) -> dict:
        """The stored form (JSON-ready)."""
        state = {key: value for key, value in vars(self).items() if key not in ("performer", "judges")}
        state["seats"] = [vars(seat) for seat in self.seats()]
        return state

    @classmethod
    def from_state(cls, state: dict) -> "LiveSession":
        session = cls.__new__(cls)
        seats = []
        for stored in state["seats"]:
            seat = Seat.__new__(Seat)
            seat.updating = False  # sessions stored before seats kept it
            vars(seat).update(stored)
            seats.append(seat)
        vars(session).update({key: value for key, value in state.items() if key != "seats"})
        session.performer, session.judges = seats[0], seats[1:]
        return session


def match(performers: List[Waiting], judges: List[Waiting], now: float,
          wall_now: float) -> List[Tuple[LiveSession, List[Waiting]]]:
    """Sessions for the waiting performers, oldest first, each with the three
    longest-waiting judges who are neither the performer nor each other;
    returns (session, the waiting entries it seats) pairs."""
    sessions = []
    free_judges = list(judges)
    for performer in performers:
        chosen = []
        users = {performer.player["user_id"]}
        for judge in free_judges:
            if judge.player["user_id"] in users or not may_judge(judge, performer):
                continue
            users.add(judge.player["user_id"])
            chosen.append(judge)
            if len(chosen) == JUDGES_PER_SESSION:
                break
        if len(chosen) < JUDGES_PER_SESSION:
            break
        free_judges = [judge for judge in free_judges if judge not in chosen]
        session = LiveSession(secrets.token_hex(16), secrets.token_hex(4).upper(), Seat(performer, now),
                              [Seat(judge, now) for judge in chosen], performer.performed(), now, wall_now)
        # Absent: the judging reaches them as an event.
        session.performer.gone = performer.alert_me
        sessions.append((session, [performer] + chosen))
    return sessions


def may_judge(judge: Waiting, performer: Waiting) -> bool:
    """Whether a waiting judge may judge a waiting performer's performance:
    not from the device that uploaded it, nor from the performer's address
    (one client with several accounts), unless that is this machine's."""
    if judge.device == performer.performed().get("device"):
        return False
    address = performer.player.get("address")
    return not address or is_local(address) or judge.player.get("address") != address


def sweep(session: LiveSession, now: float) -> bool:
    """Marks silent seats as gone and the session as ended once nobody is
    left; True when the session is to be forgotten."""
    for seat in session.seats():
        if seat.present() and now - seat.last_heard > seat.silence_timeout():
            seat.gone = True
    if session.ended_at is None and not any(seat.present() for seat in session.seats()):
        session.ended_at = now
    return ((session.ended_at is not None and now - session.ended_at > ENDED_KEPT)
            or now - session.created > SESSION_LIFETIME)


# A seated player's requests ------------------------------------------------
def update(session: LiveSession, seat: Seat, seconds: float, emoticon: int, comment: str) -> None:
    """Takes a judge's live emoticon and comment; the performer's are ignored."""
    seat.updating = True
    if seat is not session.performer and not seat.finalized:
        if emoticon != seat.emoticon or comment != seat.comment:
            seat.emoticon = emoticon
            seat.comment = comment
            if len(seat.events) < MAX_JUDGE_EVENTS:
                seat.events.append([seconds, emoticon, comment])


def finalize(session: LiveSession, seat: Seat, score: int, comment: str) -> None:
    if seat is not session.performer and not seat.finalized:
        seat.final_score = score
        seat.final_comment = comment
    seat.finalized = True


def close(session: LiveSession, seat: Seat, now: float) -> None:
    seat.closed = True
    if not any(member.present() for member in session.seats()):
        session.ended_at = session.ended_at or now


def leave(session: LiveSession, seat: Seat, now: float) -> None:
    """The player cancelled: their seat is given up."""
    seat.gone = True
    sweep(session, now)


def finished_record(session: LiveSession) -> dict:
    """The store's form of a judged session (Store.record_judging)."""

    def player(seat: Seat) -> dict:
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

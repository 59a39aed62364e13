"""Rows that only a request made, aged out: a device the store knows only by
its own requests (bound to no account) and has not seen for
UNSEEN_DEVICE_DAYS, with its hearts and the achievements it holds without an
account; abuse reports after ABUSE_REPORT_DAYS (the operator's time to read
them); events a performer never came back for after EVENT_DAYS. With the
bounds on what one address adds a day (guards.py), a flood of them lasting
months keeps the store bounded. The statements both stores run ("?"
parameters), each on at most AGED_AT_ONCE rows, the oldest first."""
from typing import Tuple

from .store_budget import DAY

UNSEEN_DEVICE_DAYS = 90
ABUSE_REPORT_DAYS = 90
EVENT_DAYS = 30
AGED_AT_ONCE = 2000
# How often the server ages rows out (and once as it starts).
AGING_SECONDS = 3600.0
# A device's time last seen is written again once it is this old: a request
# of a device seen lately only reads its row.
SEEN_AGAIN_AFTER = DAY


def last_seen_schema(time_type: str) -> str:
    """When each device was last seen (it signed a request of its own), and
    the indexes that find what is due: a version of both stores' schemas,
    with the store's type for times."""
    return ";\n".join((
        "ALTER TABLE devices ADD COLUMN last_seen %s NOT NULL DEFAULT 0" % time_type,
        "UPDATE devices SET last_seen = first_seen",
        "CREATE INDEX devices_unseen ON devices(last_seen) WHERE user_id IS NULL",
        "CREATE INDEX abuse_reports_by_time ON abuse_reports(received)",
        "CREATE INDEX events_by_time ON events(created)"))


# A device's account and when it was last seen: (device,).
DEVICE_SEEN = "SELECT user_id, last_seen FROM devices WHERE device = ?"
# It is seen now: (now, device).
SEEN_NOW = "UPDATE devices SET last_seen = ? WHERE device = ?"
# The devices aged out, their names returned: (seen before, seen before, at most).
UNSEEN_DEVICES = ("DELETE FROM devices WHERE user_id IS NULL AND last_seen < ? AND device IN ("
                  "SELECT device FROM devices WHERE user_id IS NULL AND last_seen < ? ORDER BY last_seen LIMIT ?)"
                  " RETURNING device")
# What was theirs, each statement with (device,).
THEIRS = ("DELETE FROM hearts WHERE device = ?",
          "DELETE FROM achievements WHERE owner = 'd' || CAST(? AS TEXT)")
# Abuse reports and events past their time: (before, at most).
OLD_REPORTS = ("DELETE FROM abuse_reports WHERE id IN (SELECT id FROM abuse_reports WHERE received < ?"
               " ORDER BY received LIMIT ?)")
OLD_EVENTS = "DELETE FROM events WHERE id IN (SELECT id FROM events WHERE created < ? ORDER BY created LIMIT ?)"


def due(now: float) -> Tuple[float, float, float]:
    """(devices seen before, reports received before, events made before):
    what is aged out at `now` (seconds)."""
    return (now - UNSEEN_DEVICE_DAYS * DAY, now - ABUSE_REPORT_DAYS * DAY, now - EVENT_DAYS * DAY)

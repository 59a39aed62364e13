#!/usr/bin/env python3
"""Judges who fill the Arena's other seats for an end-to-end run of the
application: COUNT players with accounts (handles judge1, judge2, ...) who
ask the judging server for a seat as the application does, every 2 s, until
they are seated before a performer; then they take part in that session
(session_init, the ready check, a reaction every 3 s) until the session has
ended for them, SIGTERM comes or LIMIT seconds (default 240) have passed.

    arena_judges.py APP_PORT JUDGING_PORT COUNT [LIMIT]

Prints "waiting" once every judge waits and "seated SESSION" once they
are seated. The requests go to 127.0.0.1 only, written by the server tests'
client (server/tests/support.py).
"""
import os
import signal
import sys
import time

sys.path.insert(0, os.path.join(os.environ.get("GAME_SERVER_DIR", ""), "tests"))
import support  # noqa: E402

WHERE = "48.850000:2.350000"
ASK_EVERY = 2.0
REACT_EVERY = 3.0


class Ports:
    """What support.Client needs of a server: where its requests go."""

    def __init__(self, app_port, judging_port):
        self.port, self.judging_port = app_port, judging_port

    def app(self, verb, body):
        return support.post(self.port, "/psl/%s/" % verb, body)

    def tarvo(self, verb, body):
        return support.post(self.port, "/tarvo/%s/" % verb, body)

    def judging(self, verb, body):
        return support.post(self.judging_port, "/psl/%s/" % verb, body)


def main(argv):
    if len(argv) < 3:
        print(__doc__)
        return 2
    ports = Ports(int(argv[0]), int(argv[1]))
    count = int(argv[2])
    deadline = time.monotonic() + (float(argv[3]) if len(argv) > 3 else 240.0)
    stopping = []
    signal.signal(signal.SIGTERM, lambda *_: stopping.append(True))

    judges = []
    for number in range(1, count + 1):
        judge = support.Client(ports, "arena-judge-%d" % number)
        reply = judge.create_account("judge%d" % number, "FR")
        if reply.text != "ok":
            print("judge%d: no account: %d %s" % (number, reply.status, reply.text), flush=True)
            return 1
        judges.append(judge)

    sessions = {}
    announced = False
    while len(sessions) < count:
        for judge in judges:
            if judge.device not in sessions:
                reply = judge.judge("judge_start", WHERE)
                if reply.status == 200:
                    sessions[judge.device] = reply.text.strip()
        if not announced:
            print("waiting", flush=True)
            announced = True
        if len(sessions) == count:
            break
        if stopping or time.monotonic() > deadline:
            return 0 if stopping else 1
        time.sleep(ASK_EVERY)
    session = next(iter(sessions.values()))
    print("seated %s" % session, flush=True)

    for judge in judges:
        judge.judge("session_init", session)
        judge.judge("session_readycheck", session)
    seconds = 0.0
    while not stopping and time.monotonic() < deadline:
        time.sleep(REACT_EVERY)
        seconds += REACT_EVERY
        for number, judge in enumerate(judges):
            reply = judge.judge("session_update", session, "%f" % seconds, number + 1, "")
            if reply.status != 200:
                return 0  # the session has ended
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

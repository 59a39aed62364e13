"""Tests whose callers come from many addresses of the test's own network
namespace (support.own_network), where any address of 10.77.0.0/16, of
2001:db8:77::/48 and of the 1,024 /48s of 2001:db8:400::/38 reaches the
server, listening on "::", from the address itself rather than through a
proxy; it needs root, as the CI has. A module of such tests takes
setUpModule from here; a case class of it runs on SQLite, and again on
PostgreSQL (a database of a throwaway cluster started inside that network,
postgres_cluster.py) when a subclass takes OnPostgres first."""
import http.client
import itertools
import os
import subprocess
import tempfile
import threading
import unittest

import support
from support import SERVER_V4, SERVER_V6, ClientAt, ServerProcess

SITE = "2001:db8:77:%x::1"  # the /64s of one /48
FAR = "10.77.%d.%d"  # IPv4 addresses, each its own


def setUpModule():
    try:
        support.own_network()
    except (OSError, subprocess.CalledProcessError) as error:
        if os.environ.get("RURU_TEST_SET_UP", "0") not in ("", "0"):
            raise RuntimeError("the set-up runs the tests as root, yet: %s" % error) from error
        raise unittest.SkipTest("callers from many addresses need a network namespace: %s" % error)


class OnPostgres:
    """A ManyCallers case on a fresh database of the module's PostgreSQL
    cluster; skipped where PostgreSQL cannot start, unless the set-up has
    installed it (test_postgres.py)."""

    def database(self):
        import postgres_cluster  # the driver only where PostgreSQL is used
        try:
            return postgres_cluster.cluster().new_database()
        except postgres_cluster.Unavailable as error:
            if os.environ.get("RURU_TEST_SET_UP", "0") not in ("", "0"):
                raise RuntimeError("the set-up installs PostgreSQL, yet it cannot start: %s" % error) from error
            raise unittest.SkipTest("PostgreSQL cannot start here: %s" % error)


def status_of(send):
    """The reply's status; 0 when the server closed the connection unanswered."""
    try:
        return send().status
    except OSError:
        return 0
    except http.client.HTTPException:
        return 0


def reply_of(send):
    """The reply's text when answered 200, else its status (0 when the
    server closed the connection unanswered)."""
    try:
        reply = send()
    except (OSError, http.client.HTTPException):
        return 0
    return reply.text if reply.status == 200 else reply.status


class Attack:
    """`send(n)` for n = 0, 1, 2, ... from `threads` threads at once, each
    sending its next as soon as its last is answered, until the block ends;
    what came back (reply_of) in `replies`."""

    def __init__(self, send, threads=48):
        self.send = send
        self.numbers = itertools.count()
        self.replies = []
        self.ending = threading.Event()
        self.threads = [threading.Thread(target=self._run) for _ in range(threads)]

    def _run(self):
        while not self.ending.is_set():
            number = next(self.numbers)
            self.replies.append(reply_of(lambda: self.send(number)))

    def __enter__(self):
        for thread in self.threads:
            thread.start()
        return self

    def __exit__(self, *exc):
        self.ending.set()
        for thread in self.threads:
            thread.join(timeout=120)


class ManyCallers(unittest.TestCase):
    def database(self):
        """The store's database address: none, SQLite in the data folder."""
        return None

    def start(self, *extra):
        """A server on "::" of the test's network, on the case's store; the
        passwords it hashes are counted (server.hashes())."""
        folder = tempfile.TemporaryDirectory(prefix="server-many-")
        self.addCleanup(folder.cleanup)
        server = ServerProcess(os.path.join(folder.name, "data"), extra=("--host", "::") + extra,
                               database=self.database(), hashes_file=os.path.join(folder.name, "hashes")).start()
        self.addCleanup(server.stop)
        return server

    def at(self, server, device, source):
        return ClientAt(server, device, source, SERVER_V6 if ":" in source else SERVER_V4)

    def assertQuietLog(self, server):
        server.stop()
        log = server.log() + server.errors
        self.assertNotIn("Traceback", log)
        self.assertNotIn(" error: ", log)

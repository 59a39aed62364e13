"""Tests whose callers come from many addresses of the test's own network
namespace (support.own_network), where any address of 10.77.0.0/16, of
2001:db8:77::/48 and of the 1,024 /48s of 2001:db8:400::/38 reaches the
server, listening on "::", from the address itself rather than through a
proxy; it needs root, as the CI has. A module of such tests takes
setUpModule from here."""
import http.client
import os
import subprocess
import tempfile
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


def status_of(send):
    """The reply's status; 0 when the server closed the connection unanswered."""
    try:
        return send().status
    except OSError:
        return 0
    except http.client.HTTPException:
        return 0


class ManyCallers(unittest.TestCase):
    def start(self, *extra):
        folder = tempfile.TemporaryDirectory(prefix="server-many-")
        self.addCleanup(folder.cleanup)
        server = ServerProcess(folder.name, extra=("--host", "::") + extra).start()
        self.addCleanup(server.stop)
        return server

    def at(self, server, device, source):
        return ClientAt(server, device, source, SERVER_V6 if ":" in source else SERVER_V4)

    def assertQuietLog(self, server):
        server.stop()
        log = server.log() + server.errors
        self.assertNotIn("Traceback", log)
        self.assertNotIn(" error: ", log)
